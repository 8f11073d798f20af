// The layout of icon-theme.cache (version 1.0), all numbers big-endian:
//
//   header     CARD16 major (1), CARD16 minor (0), CARD32 hash offset,
//              CARD32 directory list offset
//   dir list   CARD32 n, then n × CARD32 offsets of NUL-terminated names
//   hash       CARD32 buckets, then buckets × CARD32 offsets of the first
//              icon of each chain (0xffffffff: empty)
//   icon       CARD32 next icon in the chain (0xffffffff: last),
//              CARD32 name offset, CARD32 image list offset
//   image list CARD32 n, then n × { CARD16 directory index,
//              CARD16 flags (1 .xpm, 2 .svg, 4 .png, 8 .icon),
//              CARD32 image data offset (unused here) }
//
// The bucket of a name is its hash (h = h * 31 + c over the signed bytes,
// starting from the first byte) modulo the number of buckets.
#include "IconCacheFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace kit {

namespace {

constexpr uint32 kNone = 0xffffffff;
constexpr size_t kMaxCacheBytes = 64 * 1024 * 1024;
constexpr uint32 kMaxCacheDirectories = 65536;
// A chain longer than this is taken for a loop in a damaged file.
constexpr int kMaxChain = 4096;

uint32 HashName(std::string_view name)
{
	if (name.empty())
		return 0;
	uint32 hash = uint32(int32(static_cast<signed char>(name[0])));
	for (size_t i = 1; i < name.size(); i++)
		hash = (hash << 5) - hash + uint32(int32(static_cast<signed char>(name[i])));
	return hash;
}

} // namespace

IconCacheFile::IconCacheFile(const uint8* data, size_t size) : fData(data), fSize(size) {}

IconCacheFile::~IconCacheFile()
{
	munmap(const_cast<uint8*>(fData), fSize);
}

std::unique_ptr<IconCacheFile> IconCacheFile::Open(const std::string& path,
                                                   struct timespec* modified)
{
	int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return nullptr;
	struct stat info;
	if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 12 ||
	    size_t(info.st_size) > kMaxCacheBytes) {
		close(fd);
		return nullptr;
	}
	void* mapping = mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
	close(fd);
	if (mapping == MAP_FAILED)
		return nullptr;
	if (modified)
		*modified = info.st_mtim;
	std::unique_ptr<IconCacheFile> cache(
	        new IconCacheFile(static_cast<const uint8*>(mapping), size_t(info.st_size)));

	uint16 major = 0, minor = 0;
	uint32 directoryList = 0, count = 0;
	if (!cache->ReadCard16(0, &major) || !cache->ReadCard16(2, &minor) || major != 1 ||
	    minor != 0 || !cache->ReadCard32(4, &cache->fHashOffset) ||
	    !cache->ReadCard32(8, &directoryList) || !cache->ReadCard32(directoryList, &count) ||
	    count > kMaxCacheDirectories ||
	    !cache->ReadCard32(cache->fHashOffset, &cache->fBuckets) || cache->fBuckets == 0)
		return nullptr;
	for (uint32 i = 0; i < count; i++) {
		uint32 offset = 0;
		std::string_view name;
		if (!cache->ReadCard32(size_t(directoryList) + 4 + 4 * size_t(i), &offset) ||
		    !cache->ReadString(offset, &name))
			return nullptr;
		cache->fDirectories.emplace_back(name);
	}
	return cache;
}

bool IconCacheFile::ReadCard32(size_t offset, uint32* value) const
{
	if (offset > fSize || fSize - offset < 4)
		return false;
	const uint8* p = fData + offset;
	*value = uint32(p[0]) << 24 | uint32(p[1]) << 16 | uint32(p[2]) << 8 | uint32(p[3]);
	return true;
}

bool IconCacheFile::ReadCard16(size_t offset, uint16* value) const
{
	if (offset > fSize || fSize - offset < 2)
		return false;
	*value = uint16(fData[offset] << 8 | fData[offset + 1]);
	return true;
}

bool IconCacheFile::ReadString(size_t offset, std::string_view* text) const
{
	if (offset >= fSize)
		return false;
	const void* end = memchr(fData + offset, 0, fSize - offset);
	if (!end)
		return false;
	*text = std::string_view(reinterpret_cast<const char*>(fData + offset),
	                         static_cast<const uint8*>(end) - (fData + offset));
	return true;
}

void IconCacheFile::Find(std::string_view name,
                         const std::function<void(size_t, uint8)>& found) const
{
	uint32 icon = kNone;
	if (!ReadCard32(size_t(fHashOffset) + 4 + 4 * size_t(HashName(name) % fBuckets), &icon))
		return;
	for (int step = 0; icon != kNone && step < kMaxChain; step++) {
		uint32 next = kNone, nameOffset = 0, images = 0;
		std::string_view candidate;
		if (!ReadCard32(icon, &next) || !ReadCard32(size_t(icon) + 4, &nameOffset) ||
		    !ReadCard32(size_t(icon) + 8, &images) || !ReadString(nameOffset, &candidate))
			return;
		if (candidate == name) {
			uint32 count = 0;
			if (!ReadCard32(images, &count))
				return;
			for (uint32 i = 0; i < count && i < kMaxCacheDirectories; i++) {
				uint16 directory = 0, flags = 0;
				size_t image = size_t(images) + 4 + 8 * size_t(i);
				if (!ReadCard16(image, &directory) || !ReadCard16(image + 2, &flags))
					return;
				uint8 suffixes = uint8(flags & (kIconXpm | kIconSvg | kIconPng));
				if (directory < fDirectories.size() && suffixes)
					found(directory, suffixes);
			}
			return;
		}
		icon = next;
	}
}

} // namespace kit
