/*
 * Gives positioned reads over a file descriptor, with the seek position kept in the object and not
 * in the kernel. If opening fails, the status is stored, and reads and size queries return it.
 */
#include "MailFileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <Errors.h>

MailFileIO::MailFileIO(const char* path)
{
	fFd = path ? open(path, O_RDONLY | O_CLOEXEC) : -1;
	fStatus = fFd >= 0 ? B_OK : (path ? status_from_errno(errno) : B_BAD_VALUE);
}

MailFileIO::~MailFileIO()
{
	if (fFd >= 0)
		close(fFd);
}

ssize_t MailFileIO::ReadAt(off_t position, void* buffer, size_t size)
{
	if (fFd < 0)
		return fStatus;
	ssize_t done;
	do
		done = pread(fFd, buffer, size, position);
	while (done < 0 && errno == EINTR);
	return done < 0 ? status_from_errno(errno) : done;
}

ssize_t MailFileIO::WriteAt(off_t, const void*, size_t)
{
	return B_NOT_ALLOWED;
}

off_t MailFileIO::Seek(off_t position, uint32 seekMode)
{
	off_t base = 0;
	if (seekMode == SEEK_FROM_CURRENT)
		base = fPosition;
	else if (seekMode == SEEK_FROM_END) {
		off_t size = 0;
		if (status_t status = GetSize(&size); status != B_OK)
			return status;
		base = size;
	} else if (seekMode != SEEK_FROM_START)
		return B_BAD_VALUE;
	// In a file of 100 bytes, -10 from the end gives 90, while -200 is refused and leaves the
	// position unchanged. Seeking past the end is allowed.
	if (base + position < 0)
		return B_BAD_VALUE;
	return fPosition = base + position;
}

status_t MailFileIO::GetSize(off_t* size) const
{
	struct stat st;
	if (!size)
		return B_BAD_VALUE;
	if (fFd < 0)
		return fStatus;
	if (fstat(fFd, &st) < 0)
		return status_from_errno(errno);
	*size = st.st_size;
	return B_OK;
}
