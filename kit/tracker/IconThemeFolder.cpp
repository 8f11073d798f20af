/*
 * Keeps, for each directory of one theme folder, either a listing read from disk or a link to its
 * number in the mapped icon cache. Update chooses one source for all directories, and Find then
 * answers from memory, joining the two kinds into one result in the constructor's directory order.
 * PathOf turns an index and a suffix from that result into a file path. Refresh must be called for
 * changes on disk to be noticed, since Find never looks.
 */
#include "IconThemeFolder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>

namespace kit {

namespace {

// A directory with more icons than this is read only this far.
constexpr size_t kMaxListedIcons = 65536;
// A listing this close (in seconds) to the directory's last change may have
// missed a change stamped with the same time.
constexpr time_t kRacySeconds = 2;

bool SameTime(const struct timespec& a, const struct timespec& b)
{
	return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Equal times count as not newer, so a cache stamped together with its folder is still used.
bool NotNewer(const struct timespec& a, const struct timespec& b)
{
	return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec <= b.tv_nsec);
}

// The match is case-sensitive and needs something before the extension, so a file named just
// ".png" gives 0. The name is a view into the given file name and lives no longer than that.
uint8 SuffixOf(std::string_view file, std::string_view* name)
{
	struct Known {
		std::string_view extension;
		uint8 flag;
	} static const kKnown[] = {{".png", kIconPng}, {".svg", kIconSvg}, {".xpm", kIconXpm}};
	for (const Known& known : kKnown) {
		if (file.size() > known.extension.size() && file.ends_with(known.extension)) {
			*name = file.substr(0, file.size() - known.extension.size());
			return known.flag;
		}
	}
	return 0;
}

std::string_view ExtensionOf(uint8 suffix)
{
	switch (suffix) {
		case kIconPng:
			return ".png";
		case kIconSvg:
			return ".svg";
		case kIconXpm:
			return ".xpm";
	}
	return "";
}

} // namespace

IconThemeFolder::IconThemeFolder(std::string path, const std::vector<std::string>& directories,
                                 bigtime_t now)
    : fPath(std::move(path)), fCheckedAt(now)
{
	fDirectories.resize(directories.size());
	for (size_t i = 0; i < directories.size(); i++)
		fDirectories[i].path = directories[i];
	Update(true);
}

void IconThemeFolder::Refresh(bigtime_t now)
{
	// A clock that has gone backwards also leads to a new look, otherwise the folder could stay
	// unchecked until the clock caught up.
	if (now - fCheckedAt < kRecheckInterval && now >= fCheckedAt)
		return;
	fCheckedAt = now;
	Update(false);
}

void IconThemeFolder::Update(bool force)
{
	// A cache at least as new as the theme's folder speaks for every
	// directory, as GTK takes it (package installs refresh the cache, and
	// touch the folder when they do not): a look costs two stats.
	struct stat info;
	const bool folderPresent = stat(fPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
	// Copied now because the stat of the cache file overwrites info.
	const struct timespec folderModified = info.st_mtim;
	const std::string cachePath = fPath + "/icon-theme.cache";
	bool cacheChanged = false;
	if (folderPresent && stat(cachePath.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
		// A cache that failed to open leaves fCache null, so opening it is tried again at each
		// look.
		if (!fCache || !SameTime(info.st_mtim, fCacheModified)) {
			fCache = IconCacheFile::Open(cachePath, &fCacheModified);
			cacheChanged = true;
		}
	} else if (fCache) {
		fCache.reset();
		cacheChanged = true;
	}
	const bool useCache = fCache && NotNewer(folderModified, fCacheModified);
	// When the source changes, every directory must be filled again even if its own time has not
	// moved, because its fields still describe the other source.
	const bool switched = useCache != fUsingCache;
	fUsingCache = useCache;

	if (useCache) {
		if (!force && !cacheChanged && !switched)
			return;
		// The keys are views of strings owned by fCache, which stays in place while this map
		// exists. If the cache lists a name twice, the first number is kept.
		std::unordered_map<std::string_view, int64> cacheIndex;
		for (size_t i = 0; i < fCache->Directories().size(); i++)
			cacheIndex.emplace(fCache->Directories()[i], int64(i));
		for (Directory& directory : fDirectories) {
			auto found = cacheIndex.find(directory.path);
			directory.cacheIndex = found == cacheIndex.end() ? -1 : found->second;
			// Here presence means that the cache lists the directory; the disk is not asked.
			directory.present = directory.cacheIndex >= 0;
			directory.listed = false;
			directory.racy = false;
			directory.modified = {};
			directory.icons.clear();
		}
		return;
	}

	// No cache to believe: each directory is listed, and listed again when
	// its own time changes.
	for (Directory& directory : fDirectories) {
		const std::string full = directory.path.empty() ? fPath : fPath + "/" + directory.path;
		const bool present = stat(full.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
		if (!force && !switched && !directory.racy && present == directory.present &&
		    (!present || SameTime(info.st_mtim, directory.modified)))
			continue;
		directory.present = present;
		// This time was read before the listing starts, so a change made during the listing shows
		// as a different time at the next look.
		directory.modified = present ? info.st_mtim : timespec{};
		directory.cacheIndex = -1;
		directory.icons.clear();
		directory.listed = false;
		directory.racy = false;
		if (present)
			List(&directory);
	}
}

void IconThemeFolder::List(Directory* directory)
{
	directory->listed = true;
	struct timespec wall;
	clock_gettime(CLOCK_REALTIME, &wall);
	// Changed at second 100 and listed at 101, a directory is racy; listed at 102, it is not. A
	// time in the future gives a negative difference and so stays racy until the clock passes it.
	directory->racy = wall.tv_sec - directory->modified.tv_sec < kRacySeconds;
	const std::string full = directory->path.empty() ? fPath : fPath + "/" + directory->path;
	DIR* folder = opendir(full.c_str());
	if (!folder)
		return;
	while (dirent* item = readdir(folder)) {
		if (directory->icons.size() >= kMaxListedIcons)
			break;
		std::string_view name;
		if (item->d_name[0] == '.')
			continue;
		// Files that differ only in suffix share one entry: a.png and a.svg give 4 | 2 = 6 for
		// "a".
		if (uint8 suffix = SuffixOf(item->d_name, &name))
			directory->icons[std::string(name)] |= suffix;
	}
	closedir(folder);
}

void IconThemeFolder::Find(std::string_view name, std::vector<uint8>* suffixes) const
{
	suffixes->assign(fDirectories.size(), 0);
	bool anyCached = false;
	const std::string key(name);
	for (size_t i = 0; i < fDirectories.size(); i++) {
		const Directory& directory = fDirectories[i];
		if (!directory.present)
			continue;
		if (!directory.listed) {
			anyCached = true;
			continue;
		}
		auto found = directory.icons.find(key);
		if (found != directory.icons.end())
			(*suffixes)[i] = found->second;
	}
	if (!anyCached || !fCache)
		return;
	// The cache answers by its own directory numbers; map them to ours.
	std::vector<int64> ours(fCache->Directories().size(), -1);
	// If our directory 1 is number 0 in the cache, ours[0] becomes 1. Numbers left at -1 are cache
	// directories that we were not given, and their hits are dropped. One cache lookup then serves
	// all directories.
	for (size_t i = 0; i < fDirectories.size(); i++) {
		const Directory& directory = fDirectories[i];
		if (directory.present && !directory.listed && directory.cacheIndex >= 0)
			ours[size_t(directory.cacheIndex)] = int64(i);
	}
	// The cache reports only numbers below the size of its directory list, so indexing ours needs
	// no check here.
	fCache->Find(name, [&](size_t cacheDirectory, uint8 flags) {
		if (ours[cacheDirectory] >= 0)
			(*suffixes)[size_t(ours[cacheDirectory])] |= flags;
	});
}

// The index must be in range and the suffix a single flag: a combined value such as 6 would add no
// extension. Whether the file exists is not checked.
std::string IconThemeFolder::PathOf(size_t index, std::string_view name, uint8 suffix) const
{
	const Directory& directory = fDirectories[index];
	std::string path = fPath;
	if (!directory.path.empty())
		path += "/" + directory.path;
	path += "/";
	path += name;
	path += ExtensionOf(suffix);
	return path;
}

} // namespace kit
