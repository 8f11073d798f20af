/*
 * Builds one notification message for an e-mail from its headers and sends it to the server by
 * signature. The daemon makes the filter through instantiate_mailfilter(), whose runner leads to
 * the chain; the constructor keeps the chain's folder, and ProcessMailMessage() falls back on it
 * when the headers hold no "DESTINATION". ProcessMailMessage() returns B_OK on every path.
 */
#include "BellwetherDisplay.h"

#include <stdio.h>
#include <string.h>

#include <Entry.h>
#include <MailChain.h>
#include <MailChainRunner.h>
#include <MailFileName.h>
#include <Message.h>
#include <Messenger.h>
#include <Path.h>

#include "Bellwether.h"

namespace {

constexpr const char* kMailReaderPath = "/boot/beos/apps/BeMail";
constexpr const char* kUnknownSender = "<unknown sender>";
constexpr const char* kNoSubject = "   <no subject>";
constexpr const char* kSpamPrefix = "[Spam";
constexpr const char* kDisplayName = "Send message to Bellwether";

} // namespace

BellwetherDisplay::BellwetherDisplay(BMessage* settings, BMailChainRunner* runner)
    : BMailFilter(settings)
{
	// Without a runner, a chain or a "path" the folder stays empty. The found pointer belongs to
	// the metadata message, so the BString takes a copy.
	const char* path = NULL;
	if (runner && runner->Chain() && runner->Chain()->MetaData()->FindString("path", &path) == B_OK)
		fMailFolder = path;
}

BellwetherDisplay::~BellwetherDisplay() = default;

status_t BellwetherDisplay::InitCheck(BString*)
{
	return B_OK;
}

status_t BellwetherDisplay::ProcessMailMessage(BPositionIO**, BEntry*, BMessage* headers,
                                               BPath* folder, const char*)
{
	if (!headers)
		return B_OK;
	headers->PrintToStream();
	printf("path: %s\n", folder && folder->Path() ? folder->Path() : "");

	BString from;
	if (headers->FindString("From", &from) != B_OK)
		from = kUnknownSender;
	BString subject;
	if (headers->FindString("Subject", &subject) != B_OK)
		subject = kNoSubject;
	// Five is the length of the prefix: "[Spam 98%] Hi" is skipped, while "[spam] Hi" still gives
	// a notice, as case counts.
	if (strncmp(subject.String(), kSpamPrefix, 5) == 0)
		return B_OK;

	BString text = from;
	text += ":\n   ";
	text += subject;

	entry_ref icon;
	get_ref_for_path(kMailReaderPath, &icon);

	BString mailFolder;
	if (headers->FindString("DESTINATION", &mailFolder) != B_OK)
		mailFolder = fMailFolder;
	// An empty folder gets no slash, which would turn the bare file name into a path at the root.
	if (!mailFolder.IsEmpty() && mailFolder.ByteAt(mailFolder.Length() - 1) != '/')
		mailFolder += "/";
	BString path = mailFolder;
	path += generateFileName(headers);

	entry_ref file;
	{
		BEntry mail(path.String(), false);
		mail.GetRef(&file);
	}
	printf("email path: %s\n", path.String());

	BMessage notice(Bellwether::kNotificationMessage);
	notice.AddString(Bellwether::kAppField, "Mail daemon");
	notice.AddString(Bellwether::kTitleField, "New e-mail");
	notice.AddString(Bellwether::kContentField, text);
	notice.AddRef(Bellwether::kIconRefField, &icon);
	notice.AddInt32(Bellwether::kIconTypeField, 0);
	notice.AddRef(Bellwether::kOnClickFileField, &file);

	BMessenger server(Bellwether::kSignature);
	// The cast picks the overload that takes a reply handler; null means that no reply is
	// expected.
	server.SendMessage(&notice, static_cast<BHandler*>(NULL), B_INFINITE_TIMEOUT);
	return B_OK;
}

BString generateFileName(BMessage* headers)
{
	return MailFileName(headers);
}

BMailFilter* instantiate_mailfilter(BMessage* settings, BMailChainRunner* runner)
{
	return new BellwetherDisplay(settings, runner);
}

status_t descriptive_name(BMessage*, char* buffer)
{
	// The caller's buffer must hold 27 bytes: 26 characters and the NUL.
	strcpy(buffer, kDisplayName);
	return B_OK;
}
