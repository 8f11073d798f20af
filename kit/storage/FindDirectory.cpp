#include "FindDirectory.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Path.h"

namespace {

// An environment value that the XDG rules accept: set and absolute.
const char* AbsoluteEnv(const char* name)
{
	const char* value = getenv(name);
	return value && value[0] == '/' ? value : NULL;
}

std::string HomeDirectory()
{
	if (const char* home = AbsoluteEnv("HOME"))
		return home;
	struct passwd entry;
	struct passwd* found = NULL;
	char buffer[4096];
	if (getpwuid_r(getuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found &&
	    found->pw_dir && found->pw_dir[0] == '/')
		return found->pw_dir;
	return "/";
}

// An XDG user directory: the variable when absolute, else HOME/fallback.
std::string UserBase(const char* variable, const char* fallback)
{
	if (const char* value = AbsoluteEnv(variable))
		return value;
	return kit::JoinPath(HomeDirectory(), fallback);
}

// The first absolute entry of a colon-separated XDG list, else `fallback`.
std::string FirstOfList(const char* variable, const char* fallback)
{
	if (const char* value = getenv(variable)) {
		std::string list = value;
		size_t start = 0;
		while (start <= list.size()) {
			size_t end = list.find(':', start);
			if (end == std::string::npos)
				end = list.size();
			if (end > start && list[start] == '/')
				return list.substr(start, end - start);
			start = end + 1;
		}
	}
	return fallback;
}

struct Location {
	std::string path;
	mode_t mode; // for creating it
};

status_t Locate(directory_which which, Location* location)
{
	switch (which) {
		case B_USER_DIRECTORY:
			*location = {HomeDirectory(), 0700};
			return B_OK;
		case B_USER_SETTINGS_DIRECTORY:
		case B_USER_CONFIG_DIRECTORY:
			*location = {UserBase("XDG_CONFIG_HOME", ".config"), 0700};
			return B_OK;
		case B_USER_DATA_DIRECTORY:
			*location = {UserBase("XDG_DATA_HOME", ".local/share"), 0700};
			return B_OK;
		case B_USER_CACHE_DIRECTORY:
			*location = {UserBase("XDG_CACHE_HOME", ".cache"), 0700};
			return B_OK;
		case B_USER_STATE_DIRECTORY:
			*location = {UserBase("XDG_STATE_HOME", ".local/state"), 0700};
			return B_OK;
		case B_USER_RUNTIME_DIRECTORY:
			// No fallback: the directory's lifetime and owner are the login
			// manager's business, and a made-up one would be shared unsafely.
			if (const char* value = AbsoluteEnv("XDG_RUNTIME_DIR")) {
				*location = {value, 0700};
				return B_OK;
			}
			return B_ENTRY_NOT_FOUND;
		case B_USER_ADDONS_DIRECTORY:
			*location = {UserBase("XDG_DATA_HOME", ".local/share") + "/kit/add-ons", 0700};
			return B_OK;
		case B_DESKTOP_DIRECTORY:
			*location = {kit::JoinPath(HomeDirectory(), "Desktop"), 0755};
			return B_OK;
		case B_TRASH_DIRECTORY:
			*location = {UserBase("XDG_DATA_HOME", ".local/share") + "/Trash/files", 0700};
			return B_OK;
		case B_SYSTEM_DATA_DIRECTORY:
			*location = {FirstOfList("XDG_DATA_DIRS", "/usr/share"), 0755};
			return B_OK;
		case B_SYSTEM_SETTINGS_DIRECTORY:
			*location = {FirstOfList("XDG_CONFIG_DIRS", "/etc/xdg"), 0755};
			return B_OK;
		case B_SYSTEM_TEMP_DIRECTORY:
			*location = {AbsoluteEnv("TMPDIR") ? AbsoluteEnv("TMPDIR") : "/tmp", 01777};
			return B_OK;
	}
	return B_BAD_VALUE;
}

} // namespace

status_t find_directory(directory_which which, BPath* path, bool createIt, BVolume* volume)
{
	if (!path || volume)
		return B_BAD_VALUE;
	Location location;
	status_t status = Locate(which, &location);
	if (status == B_OK && createIt)
		status = create_directory(location.path.c_str(), location.mode);
	if (status != B_OK)
		return status;
	return path->SetTo(location.path.c_str());
}

status_t find_directory(directory_which which, dev_t, bool createIt, char* returnedPath,
                        int32 length)
{
	if (!returnedPath || length <= 0)
		return B_BAD_VALUE;
	BPath path;
	status_t status = find_directory(which, &path, createIt);
	if (status != B_OK)
		return status;
	size_t size = strlen(path.Path()) + 1;
	if (size > static_cast<size_t>(length))
		return B_BUFFER_OVERFLOW;
	memcpy(returnedPath, path.Path(), size);
	return B_OK;
}

status_t create_directory(const char* path, mode_t mode)
{
	if (!path || path[0] == '\0')
		return B_BAD_VALUE;
	std::string clean;
	if (!kit::CleanPath(path, &clean))
		return status_from_errno(errno);
	// Create from the top down; a level that appears meanwhile (another
	// process creating the same tree) is fine as long as it is a directory.
	size_t next = 1;
	while (true) {
		size_t slash = clean.find('/', next);
		std::string level = clean.substr(0, slash);
		if (mkdir(level.c_str(), mode) < 0) {
			int error = errno;
			struct stat st;
			if (error != EEXIST && stat(level.c_str(), &st) < 0)
				return status_from_errno(error);
			if (stat(level.c_str(), &st) < 0)
				return status_from_errno(errno);
			if (!S_ISDIR(st.st_mode))
				return B_NOT_A_DIRECTORY;
		}
		if (slash == std::string::npos)
			return B_OK;
		next = slash + 1;
	}
}
