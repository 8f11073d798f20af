/*
 * Writes a message into tmp/ under a name of its own, syncs it, and links it into new/ only when
 * the whole copy succeeded. Mail readers look in new/, so the order of copy, sync, close and link
 * keeps them from meeting a partial message. The tmp/ name is removed at the end on success and
 * failure alike.
 */
#include "MaildirDelivery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <Errors.h>
#include <FindDirectory.h>

#include "FileCopy.h"

namespace {

constexpr int kNameAttempts = 100;

// Keeps two deliveries by this process apart even within the same microsecond; atomic because
// threads may deliver at once.
std::atomic<unsigned> gDeliveries{0};

// The host name as a Maildir file name may hold it ("/" and ":" encoded).
std::string HostName()
{
	char host[256] = "localhost";
	// The last byte is left out and stays zero from the initializer, so a cut-off name is still
	// terminated.
	gethostname(host, sizeof(host) - 1);
	std::string result;
	for (const char* c = host; *c; c++) {
		if (*c == '/')
			result += "\\057";
		else if (*c == ':')
			result += "\\072";
		else
			result += *c;
	}
	return result;
}

// time.MusecPpidQn.host: unique for this host, process and delivery.
std::string UniqueName()
{
	struct timeval now;
	gettimeofday(&now, nullptr);
	// Second 17, microsecond 5, process 42 and the first delivery on host "box" give
	// "17.M5P42Q1.box".
	return std::to_string(now.tv_sec) + ".M" + std::to_string(now.tv_usec) + "P" +
	       std::to_string(getpid()) + "Q" + std::to_string(++gDeliveries) + "." + HostName();
}

// Syncing a file does not promise that its directory entry is on disk; the directory needs an
// fsync of its own.
status_t SyncDirectory(const std::string& directory)
{
	int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return status_from_errno(errno);
	int result = fsync(fd);
	close(fd);
	return result < 0 ? status_from_errno(errno) : B_OK;
}

} // namespace

status_t MakeMaildir(const std::string& maildir)
{
	// The empty suffix comes first and makes the Maildir itself before its subfolders.
	for (const char* sub : {"", "/tmp", "/new", "/cur"}) {
		if (status_t status = create_directory((maildir + sub).c_str(), 0700); status != B_OK)
			return status;
	}
	return B_OK;
}

status_t DeliverToMaildir(int input, const std::string& maildir, std::string* delivered)
{
	if (status_t status = MakeMaildir(maildir); status != B_OK)
		return status;
	std::string name, temporary;
	int fd = -1;
	// Each try builds a fresh name, and only a name clash leads to another try.
	for (int attempt = 0; attempt < kNameAttempts && fd < 0; attempt++) {
		name = UniqueName();
		temporary = maildir + "/tmp/" + name;
		fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
		if (fd < 0 && errno != EEXIST)
			return status_from_errno(errno);
	}
	if (fd < 0)
		return B_FILE_EXISTS;
	status_t status = CopyToEnd(input, fd);
	if (status == B_OK && fsync(fd) < 0)
		status = status_from_errno(errno);
	if (close(fd) < 0 && status == B_OK)
		status = status_from_errno(errno);
	if (status == B_OK) {
		std::string target = maildir + "/new/" + name;
		if (link(temporary.c_str(), target.c_str()) < 0)
			status = status_from_errno(errno);
		else {
			// The result is not checked: the message is already in new/ at this point and is
			// reported as delivered.
			SyncDirectory(maildir + "/new");
			*delivered = target;
		}
	}
	unlink(temporary.c_str());
	return status;
}
