// IconThemeStore holds, for the whole process, what the icon lookups have
// read of the icon themes: each theme's parsed index.theme and, for every
// folder the theme has (~/.icons/Adwaita, /usr/share/icons/Adwaita, ...),
// the names its directories hold (IconThemeFolder). A warm lookup is a few
// hash lookups in memory; index.theme files and directories are looked at
// again at most every kRecheckInterval (on the kit's clock), so a theme
// installed or changed while the desktop runs is picked up.
//
// Threads: any thread, but only with Mutex() held across a lookup; the
// pointers it hands out stay valid while the lock is held.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "IconThemeFolder.h"
#include "IconThemeIndex.h"

namespace kit {

class IconThemeStore {
public:
	struct Theme {
		std::shared_ptr<const IconThemeIndex> index;
		// The theme's folder in each base folder that has it, in search order.
		std::vector<std::unique_ptr<IconThemeFolder>> folders;
	};

	static IconThemeStore& Shared();
	std::mutex& Mutex() { return fMutex; }

	// The theme `name` as found in `baseFolders` (its index.theme from the
	// first that has one), or nullptr when none has it.
	const Theme* FindTheme(const std::string& name, const std::vector<std::string>& baseFolders,
	                       bigtime_t now);
	// A plain folder of icons (a pixmaps folder).
	const IconThemeFolder* PlainFolder(const std::string& path, bigtime_t now);

private:
	struct Seen {
		bool present = false;
		struct timespec modified = {};
		off_t size = 0;
	};
	struct Entry {
		std::vector<Seen> seen; // per base folder: its index.theme, when present
		bigtime_t checkedAt = 0;
		std::unique_ptr<Theme> theme; // nullptr: no such theme
	};

	static std::vector<Seen> Look(const std::string& name,
	                              const std::vector<std::string>& baseFolders);
	static std::unique_ptr<Theme> Load(const std::string& name,
	                                   const std::vector<std::string>& baseFolders,
	                                   const std::vector<Seen>& seen, bigtime_t now);

	std::mutex fMutex;
	std::map<std::string, Entry> fThemes; // by name and base folders
	std::map<std::string, std::unique_ptr<IconThemeFolder>> fPlainFolders;
};

} // namespace kit
