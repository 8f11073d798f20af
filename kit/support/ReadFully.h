// ReadFully: reads from a file descriptor until `size` bytes are in or the
// end of the file comes, going on after interrupted reads. The readers of
// whole files (registrations, images, settings, mail headers) use it.
//
// Threads: any thread (one caller per descriptor).
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace kit {

// The bytes read (fewer than `size` at the end of the file), or -1 with
// errno set when a read fails.
ssize_t ReadFully(int fd, void* buffer, size_t size);

} // namespace kit
