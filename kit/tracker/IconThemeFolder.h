// IconThemeFolder knows which icons one theme's folder holds (say
// /usr/share/icons/Adwaita, or a plain folder of pixmaps), directory by
// directory, so that finding an icon costs no system call. The names come
// from the theme's icon-theme.cache while the cache is at least as new as
// the theme's folder (GTK's rule); otherwise each directory is listed once
// and the listing kept. Refresh looks at the modification times again (the
// folder and its cache, or, without a cache, one stat a directory) at most
// once every kRecheckInterval and re-reads only what changed, so an icon
// installed into a running desktop shows up within a few seconds, without a
// restart. A directory whose timestamp was still
// fresh when it was listed is listed again at the next look, since file
// systems stamp times in coarse ticks and a second change within the same
// tick would not move the timestamp.
//
// Threads: none of its own; the owner (IconThemeStore) serialises calls.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "IconCacheFile.h"
#include "SupportDefs.h"

namespace kit {

// How often the modification times are looked at again, in microseconds.
constexpr bigtime_t kRecheckInterval = 3'000'000;

class IconThemeFolder {
public:
	// `directories` are relative to `path` (the index.theme's directories;
	// "" for the folder itself). Reads them at once.
	IconThemeFolder(std::string path, const std::vector<std::string>& directories, bigtime_t now);

	// Looks at the modification times again when kRecheckInterval has
	// passed since the last look.
	void Refresh(bigtime_t now);

	// The suffixes `name` has in each directory, parallel to the directories
	// given to the constructor (0 where it is missing).
	void Find(std::string_view name, std::vector<uint8>* suffixes) const;

	// The path of `name` with `suffix` in directory `index`.
	std::string PathOf(size_t index, std::string_view name, uint8 suffix) const;

private:
	struct Directory {
		std::string path; // relative
		bool present = false;
		struct timespec modified = {};
		int64 cacheIndex = -1; // in the cache's directory list
		bool listed = false;   // names below read from the folder, not the cache
		// Listed so soon after its last change that a change within the
		// same timestamp tick could follow unseen: listed again next time.
		bool racy = false;
		std::unordered_map<std::string, uint8> icons;
	};

	void Update(bool force);
	void List(Directory* directory);

	std::string fPath;
	std::vector<Directory> fDirectories;
	std::unique_ptr<IconCacheFile> fCache;
	struct timespec fCacheModified = {};
	bool fUsingCache = false;
	bigtime_t fCheckedAt = 0;
};

} // namespace kit
