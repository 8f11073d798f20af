// IconCacheFile reads a theme's "icon-theme.cache", the index that
// gtk-update-icon-cache writes next to index.theme: which icon names each
// of the theme's directories holds, and with which file suffixes. The file
// is mapped read-only; a lookup hashes the name and follows one chain, with
// no system call. The file comes from outside (any user can install a
// theme), so every offset is checked against the mapping before it is read;
// a damaged cache answers nothing rather than something wrong.
//
// Threads: a plain object; const methods may be called from any thread.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "SupportDefs.h"

namespace kit {

// The suffixes an icon has in one directory (bit flags, as the cache and
// our own directory listings record them).
enum IconSuffix : uint8 {
	kIconXpm = 1 << 0,
	kIconSvg = 1 << 1,
	kIconPng = 1 << 2,
};

class IconCacheFile {
public:
	~IconCacheFile();
	IconCacheFile(const IconCacheFile&) = delete;
	IconCacheFile& operator=(const IconCacheFile&) = delete;

	// Maps the cache at `path`; nullptr when it is missing or not a cache
	// of the version we read. `modified` receives the file's mtime.
	static std::unique_ptr<IconCacheFile> Open(const std::string& path, struct timespec* modified);

	// The theme directories the cache knows, relative to the theme's folder.
	const std::vector<std::string>& Directories() const { return fDirectories; }

	// Calls `found` with (index into Directories(), suffix flags) for every
	// directory that holds `name`.
	void Find(std::string_view name, const std::function<void(size_t, uint8)>& found) const;

private:
	IconCacheFile(const uint8* data, size_t size);
	bool ReadCard32(size_t offset, uint32* value) const;
	bool ReadCard16(size_t offset, uint16* value) const;
	// The NUL-terminated string at `offset`, or nothing when it runs off
	// the end of the file.
	bool ReadString(size_t offset, std::string_view* text) const;

	const uint8* fData;
	size_t fSize;
	uint32 fHashOffset = 0;
	uint32 fBuckets = 0;
	std::vector<std::string> fDirectories;
};

} // namespace kit
