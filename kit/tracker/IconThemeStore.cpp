/*
 * Answers theme lookups from maps kept for the whole process and goes to the disk when an entry is
 * new or its last check has aged. FindTheme stats the index.theme files through Look, lets Load
 * read and parse one of them, and keeps both results, so that a later Look can tell whether
 * loading again is needed. The folders of a theme are refreshed on every lookup, whatever that
 * comparison says. No method here takes the mutex: the caller holds it from the lookup until it
 * has finished with the returned pointer.
 */
#include "IconThemeStore.h"

#include <sys/stat.h>

#include "RegularFile.h"

namespace kit {

namespace {

// Lookups with ever new folder lists (tests, changed environments) must not
// make the store grow without end.
constexpr size_t kMaxEntries = 256;

} // namespace

IconThemeStore& IconThemeStore::Shared()
{
	static IconThemeStore store;
	return store;
}

std::vector<IconThemeStore::Seen> IconThemeStore::Look(const std::string& name,
                                                       const std::vector<std::string>& baseFolders)
{
	// One slot per base folder, in the same order, because Load and the comparison in FindTheme
	// match slots by index. A missing or non-regular file leaves its slot with present false.
	std::vector<Seen> seen(baseFolders.size());
	for (size_t i = 0; i < baseFolders.size(); i++) {
		struct stat info;
		if (stat((baseFolders[i] + "/" + name + "/index.theme").c_str(), &info) == 0 &&
		    S_ISREG(info.st_mode))
			seen[i] = Seen{true, info.st_mtim, info.st_size};
	}
	return seen;
}

std::unique_ptr<IconThemeStore::Theme> IconThemeStore::Load(
        const std::string& name, const std::vector<std::string>& baseFolders,
        const std::vector<Seen>& seen, bigtime_t now)
{
	auto theme = std::make_unique<Theme>();
	// The first index that both reads and parses wins; a file that is there but fails either step
	// lets the next base folder have its turn.
	for (size_t i = 0; i < baseFolders.size() && !theme->index; i++) {
		if (!seen[i].present)
			continue;
		std::vector<uint8> bytes;
		auto index = std::make_shared<IconThemeIndex>();
		if (ReadRegularFile((baseFolders[i] + "/" + name + "/index.theme").c_str(),
		                    kMaxThemeIndexBytes, &bytes) &&
		    ParseIconThemeIndex(std::string_view(reinterpret_cast<const char*>(bytes.data()),
		                                         bytes.size()),
		                        index.get()))
			theme->index = std::move(index);
	}
	// FindTheme stores this null as well, so a theme that does not exist is not searched for again
	// until the next recheck.
	if (!theme->index)
		return nullptr;
	std::vector<std::string> directories;
	for (const IconThemeDirectory& directory : theme->index->directories)
		directories.push_back(directory.path);
	// A theme's icons may be spread over several base folders (a user's
	// additions to hicolor in ~/.local/share/icons/hicolor, say), with or
	// without an index.theme of their own.
	for (const std::string& base : baseFolders) {
		struct stat info;
		const std::string folder = base + "/" + name;
		if (stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
			theme->folders.push_back(std::make_unique<IconThemeFolder>(folder, directories, now));
	}
	return theme;
}

const IconThemeStore::Theme* IconThemeStore::FindTheme(const std::string& name,
                                                       const std::vector<std::string>& baseFolders,
                                                       bigtime_t now)
{
	std::string key = name;
	for (const std::string& base : baseFolders)
		key += '\n' + base;
	auto found = fThemes.find(key);
	if (found == fThemes.end()) {
		if (fThemes.size() >= kMaxEntries)
			fThemes.clear();
		Entry entry;
		entry.seen = Look(name, baseFolders);
		entry.checkedAt = now;
		entry.theme = Load(name, baseFolders, entry.seen, now);
		found = fThemes.emplace(key, std::move(entry)).first;
	} else if (now - found->second.checkedAt >= kRecheckInterval ||
	           now < found->second.checkedAt) {
		// Also reached when the clock reads earlier than the last check; otherwise a clock set
		// back would put off the recheck until it had caught up.
		Entry& entry = found->second;
		entry.checkedAt = now;
		std::vector<Seen> seen = Look(name, baseFolders);
		bool same = seen.size() == entry.seen.size();
		for (size_t i = 0; same && i < seen.size(); i++) {
			same = seen[i].present == entry.seen[i].present && seen[i].size == entry.seen[i].size &&
			       seen[i].modified.tv_sec == entry.seen[i].modified.tv_sec &&
			       seen[i].modified.tv_nsec == entry.seen[i].modified.tv_nsec;
		}
		if (!same) {
			// Load indexes into the new list, so it has to be in place first.
			entry.seen = std::move(seen);
			entry.theme = Load(name, baseFolders, entry.seen, now);
		}
	}
	Theme* theme = found->second.theme.get();
	if (theme) {
		for (auto& folder : theme->folders)
			folder->Refresh(now);
	}
	return theme;
}

const IconThemeFolder* IconThemeStore::PlainFolder(const std::string& path, bigtime_t now)
{
	auto found = fPlainFolders.find(path);
	if (found == fPlainFolders.end()) {
		if (fPlainFolders.size() >= kMaxEntries)
			fPlainFolders.clear();
		found = fPlainFolders
		                .emplace(path, std::make_unique<IconThemeFolder>(
		                                       path, std::vector<std::string>{""}, now))
		                .first;
	} else {
		found->second->Refresh(now);
	}
	return found->second.get();
}

} // namespace kit
