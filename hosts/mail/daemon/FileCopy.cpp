/*
 * Moves data through a 64 KiB stack buffer until read reports the end.
 */
#include "FileCopy.h"

#include <unistd.h>

#include <cerrno>

status_t CopyToEnd(int from, int to)
{
	constexpr size_t kChunk = 64 * 1024;
	char buffer[kChunk];
	for (;;) {
		ssize_t got = read(from, buffer, sizeof(buffer));
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0)
			return status_from_errno(errno);
		if (got == 0)
			return B_OK;
		// If 65536 bytes were read and write takes 40000, the next round writes the remaining
		// 25536 from offset 40000.
		for (ssize_t written = 0; written < got;) {
			ssize_t done = write(to, buffer + written, static_cast<size_t>(got - written));
			if (done < 0 && errno == EINTR)
				continue;
			if (done < 0)
				return status_from_errno(errno);
			written += done;
		}
	}
}
