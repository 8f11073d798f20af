// An icon-theme.cache from an untrusted theme: mapped, its directory list
// read, and names looked up through its hash chains.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "IconCacheFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	int fd = memfd_create("icon-theme.cache", MFD_CLOEXEC);
	if (fd < 0)
		return 0;
	if (write(fd, data, size) != ssize_t(size)) {
		close(fd);
		return 0;
	}
	struct timespec modified;
	auto cache = kit::IconCacheFile::Open("/proc/self/fd/" + std::to_string(fd), &modified);
	close(fd);
	if (!cache)
		return 0;
	size_t total = 0;
	for (const char* name : {"text-x-generic", "folder", "a", ""}) {
		cache->Find(name, [&](size_t directory, uint8_t flags) {
			total += cache->Directories()[directory].size() + flags;
		});
	}
	return total == size_t(-1);
}
