/*
 * Takes one message file through header reading, the filters and storage. The filters and the
 * later steps share one headers message, which is how a filter's choice of folder reaches the
 * store. Unreadable headers or a failed store are returned as errors, whereas a filter that stops
 * the chain is only logged.
 */
#include "MailProcessor.h"

#include <stdio.h>
#include <time.h>

#include <Entry.h>
#include <Errors.h>
#include <MailChain.h>
#include <MailFileName.h>
#include <MailHeaders.h>
#include <Message.h>
#include <Path.h>

#include "FilterChain.h"
#include "MailFileIO.h"
#include "MailStore.h"

MailProcessor::MailProcessor(BMailChain* chain, FilterChain* filters)
    : fChain(chain), fFilters(filters)
{
}

status_t MailProcessor::Process(const std::string& path, std::string* stored)
{
	// Lives until the function returns, so the filters and MailFileName below work with the same
	// arrival time.
	MailArrivalTime arrival(time(NULL));
	BMessage headers;
	if (status_t status = ReadMailHeaders(path.c_str(), &headers); status != B_OK) {
		fprintf(stderr, "mail_daemon: cannot read %s: %s\n", path.c_str(), status_text(status));
		return status;
	}
	const char* chainFolder = "";
	fChain->MetaData()->FindString("path", &chainFolder);

	MailFileIO io(path.c_str());
	BPositionIO* stream = &io;
	BEntry entry(path.c_str());
	BPath folder(chainFolder);
	// For "/m/new/17.M5" this is "17.M5". Without a slash, rfind gives npos, and npos + 1 wraps to
	// 0, so the whole path is used.
	std::string uid = path.substr(path.rfind('/') + 1);
	status_t result = fFilters->Process(&stream, &entry, &headers, &folder, uid.c_str());
	// No return here: the message is still stored after a filter ends the run.
	if (result != B_OK)
		fprintf(stderr, "mail_daemon: a filter stopped the chain for %s: %s\n", path.c_str(),
		        status_text(result));

	const char* destination = NULL;
	// A missing or empty DESTINATION falls back to the chain's folder.
	std::string target = headers.FindString("DESTINATION", &destination) == B_OK && destination[0]
	                             ? destination
	                             : chainFolder;
	if (target.empty()) {
		fprintf(stderr, "mail_daemon: no folder to store %s in\n", path.c_str());
		// Having no folder does not count as a failure; the caller's stored string is left
		// untouched.
		return B_OK;
	}
	BString name = MailFileName(&headers);
	std::string where;
	if (status_t status = StoreMail(path.c_str(), target, name, &where); status != B_OK) {
		fprintf(stderr, "mail_daemon: cannot store %s in %s: %s\n", path.c_str(), target.c_str(),
		        status_text(status));
		return status;
	}
	printf("mail_daemon: stored %s\n", where.c_str());
	fflush(stdout);
	if (stored)
		*stored = where;
	return B_OK;
}
