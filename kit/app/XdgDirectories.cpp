/*
 * Resolves base directories from the environment at each call, with HomeDirectory as the base for
 * the per-user defaults and AbsoluteEnv as the filter that treats a relative value like an unset
 * one.
 */
#include "XdgDirectories.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace kit {

namespace {

const char* AbsoluteEnv(const char* name)
{
	const char* value = getenv(name);
	return value && value[0] == '/' ? value : nullptr;
}

} // namespace

std::string HomeDirectory()
{
	if (const char* home = AbsoluteEnv("HOME"))
		return home;
	struct passwd entry;
	struct passwd* found = nullptr;
	char buffer[4096];
	if (getpwuid_r(getuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found &&
	    found->pw_dir && found->pw_dir[0] == '/')
		return found->pw_dir;
	return "/";
}

std::string XdgUserDirectory(const char* variable, const char* belowHome)
{
	if (const char* value = AbsoluteEnv(variable))
		return value;
	// HomeDirectory never returns an empty string, so back() is valid; the check keeps a home of
	// "/" from giving "//.config".
	std::string home = HomeDirectory();
	if (home.back() != '/')
		home += '/';
	return home + belowHome;
}

std::vector<std::string> XdgDirectoryList(const char* variable, const char* fallback)
{
	const char* value = getenv(variable);
	const std::string list = value && *value ? value : fallback;
	std::vector<std::string> directories;
	size_t start = 0;
	// Empty and relative items are skipped: "/a::b:/c" gives "/a" and "/c". The last item sets end
	// to the size, so start passes it and the loop ends.
	while (start <= list.size()) {
		size_t end = list.find(':', start);
		if (end == std::string::npos)
			end = list.size();
		if (end > start && list[start] == '/')
			directories.push_back(list.substr(start, end - start));
		start = end + 1;
	}
	return directories;
}

std::string XdgRuntimeDirectory()
{
	const char* value = AbsoluteEnv("XDG_RUNTIME_DIR");
	return value ? value : "";
}

} // namespace kit
