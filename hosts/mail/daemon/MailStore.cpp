/*
 * Copies a message to a hidden temporary file in the target folder, then gives it its final name
 * with a hard link. The link step doubles as the test for a free name, so there is no gap between
 * checking and claiming. When a name is taken, the contents decide whether it is the same message
 * or the next number is tried. The temporary name is removed whichever way the search ends.
 */
#include "MailStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <Errors.h>
#include <FindDirectory.h>

#include "FileCopy.h"

namespace {

// Names tried before giving up: "name", "name 2", ... "name 1000".
constexpr int kMaxCandidates = 1000;
constexpr size_t kCompareChunk = 32 * 1024;

class Fd {
public:
	explicit Fd(int fd) : fFd(fd) {}
	~Fd()
	{
		if (fFd >= 0)
			close(fFd);
	}
	Fd(const Fd&) = delete;
	Fd& operator=(const Fd&) = delete;
	int Get() const { return fFd; }
	int Release()
	{
		// Hands the descriptor to the caller, and the destructor then has nothing left to close.
		int fd = fFd;
		fFd = -1;
		return fd;
	}

private:
	int fFd;
};

// Whether the files hold the same bytes.
bool SameContent(const char* a, const char* b)
{
	Fd first(open(a, O_RDONLY | O_CLOEXEC));
	Fd second(open(b, O_RDONLY | O_CLOEXEC));
	struct stat sa, sb;
	// Differing sizes settle it without reading. A file that cannot be opened counts as different,
	// so the search moves on to the next name.
	if (first.Get() < 0 || second.Get() < 0 || fstat(first.Get(), &sa) < 0 ||
	    fstat(second.Get(), &sb) < 0 || sa.st_size != sb.st_size)
		return false;
	char bufferA[kCompareChunk], bufferB[kCompareChunk];
	for (;;) {
		ssize_t gotA = read(first.Get(), bufferA, sizeof(bufferA));
		ssize_t gotB = read(second.Get(), bufferB, sizeof(bufferB));
		if (gotA != gotB || gotA < 0)
			return false;
		if (gotA == 0)
			return true;
		if (memcmp(bufferA, bufferB, static_cast<size_t>(gotA)) != 0)
			return false;
	}
}

} // namespace

status_t StoreMail(const char* source, const std::string& folder, const BString& name,
                   std::string* stored)
{
	if (!source || folder.empty() || name.IsEmpty() || !stored)
		return B_BAD_VALUE;
	if (status_t status = create_directory(folder.c_str(), 0700); status != B_OK)
		return status;
	std::string base = folder.back() == '/' ? folder : folder + "/";

	Fd input(open(source, O_RDONLY | O_CLOEXEC));
	if (input.Get() < 0)
		return status_from_errno(errno);
	std::string temporary = base + ".incoming-" + std::to_string(getpid()) + "-" + name.String();
	// The prefix can push a long message name over the file name limit; the process id alone is
	// then used.
	if (temporary.size() - base.size() >= B_FILE_NAME_LENGTH)
		temporary = base + ".incoming-" + std::to_string(getpid());
	Fd output(open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
	if (output.Get() < 0)
		return status_from_errno(errno);
	// No fsync: the copy is made from the message in the Maildir, which
	// stays; a copy lost in a crash costs a click target, not a message.
	status_t status = CopyToEnd(input.Get(), output.Get());
	// Closed by hand because close can report a late write error, which the destructor would drop.
	// An earlier copy error is kept.
	if (close(output.Release()) < 0 && status == B_OK)
		status = status_from_errno(errno);
	if (status != B_OK) {
		unlink(temporary.c_str());
		return status;
	}

	// The answer if all 1000 names are held by other messages.
	status = B_FILE_EXISTS;
	for (int n = 1; n <= kMaxCandidates; n++) {
		std::string candidate = base + name.String();
		if (n > 1)
			candidate += " " + std::to_string(n);
		// link fails with EEXIST where rename would replace the file. With "note" and "note 2"
		// taken by other messages, n = 3 creates "note 3".
		if (link(temporary.c_str(), candidate.c_str()) == 0) {
			*stored = candidate;
			status = B_OK;
			break;
		}
		if (errno != EEXIST) {
			status = status_from_errno(errno);
			break;
		}
		if (SameContent(temporary.c_str(), candidate.c_str())) {
			*stored = candidate;
			status = B_OK;
			break;
		}
	}
	// After a successful link the data lives on under its final name; otherwise this drops the
	// copy.
	unlink(temporary.c_str());
	return status;
}
