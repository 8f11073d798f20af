/*
 * Loops because one read() may return fewer bytes than asked for; a size of 0 returns 0 without
 * reading.
 */
#include "ReadFully.h"

#include <unistd.h>

#include <cerrno>

namespace kit {

ssize_t ReadFully(int fd, void* buffer, size_t size)
{
	char* at = static_cast<char*>(buffer);
	size_t done = 0;
	while (done < size) {
		ssize_t got = read(fd, at + done, size - done);
		if (got < 0 && errno == EINTR)
			continue;
		// The count of bytes already stored is not reported.
		if (got < 0)
			return -1;
		if (got == 0)
			break;
		done += size_t(got);
	}
	return ssize_t(done);
}

} // namespace kit
