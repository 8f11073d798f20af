// The user's base directories as the XDG rules give them: the environment
// is read at every call (tests and long-running programs change it; GLib's
// own accessors keep the first value they saw). A variable counts only when
// it holds an absolute path; otherwise the rule's default applies.
//
// Threads: any thread (the environment must not be changed concurrently).
#pragma once

#include <string>
#include <vector>

namespace kit {

// $HOME when absolute, else the home directory of the user's password
// entry, else "/".
std::string HomeDirectory();

// $<variable> when absolute, else <home>/<belowHome>.
std::string XdgUserDirectory(const char* variable, const char* belowHome);

// The absolute entries of the colon-separated list in $<variable>, in
// order; those of `fallback` when the variable is unset or empty.
std::vector<std::string> XdgDirectoryList(const char* variable, const char* fallback);

// $XDG_RUNTIME_DIR when absolute, else empty: the runtime directory has no
// default (its owner and lifetime are the login manager's business).
std::string XdgRuntimeDirectory();

inline std::string XdgConfigHome() { return XdgUserDirectory("XDG_CONFIG_HOME", ".config"); }
inline std::string XdgDataHome() { return XdgUserDirectory("XDG_DATA_HOME", ".local/share"); }
inline std::string XdgCacheHome() { return XdgUserDirectory("XDG_CACHE_HOME", ".cache"); }
inline std::string XdgStateHome() { return XdgUserDirectory("XDG_STATE_HOME", ".local/state"); }
inline std::vector<std::string> XdgDataDirs()
{
	return XdgDirectoryList("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
}
inline std::vector<std::string> XdgConfigDirs()
{
	return XdgDirectoryList("XDG_CONFIG_DIRS", "/etc/xdg");
}

} // namespace kit
