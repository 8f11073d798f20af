/*
 * Turns a directory constant into a path and, on request, creates the directory. Locate picks the
 * path and the creation mode; find_directory then runs create_directory before it fills the BPath,
 * so a failed creation leaves the caller's path untouched. The character buffer overload goes
 * through the BPath one and adds the length check and the copy.
 */
#include "FindDirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Path.h"
#include "XdgDirectories.h"

namespace {

// An environment value taken only when set and absolute.
const char* AbsoluteEnv(const char* name)
{
	const char* value = getenv(name);
	return value && value[0] == '/' ? value : NULL;
}

// The first directory of an XDG list, else `fallback`.
std::string FirstOfList(const char* variable, const char* fallback)
{
	std::vector<std::string> directories = kit::XdgDirectoryList(variable, fallback);
	return directories.empty() ? fallback : directories.front();
}

struct Location {
	std::string path;
	mode_t mode; // for creating it
};

status_t Locate(directory_which which, Location* location)
{
	switch (which) {
		case B_USER_DIRECTORY:
			*location = {kit::HomeDirectory(), 0700};
			return B_OK;
		case B_USER_SETTINGS_DIRECTORY:
		case B_USER_CONFIG_DIRECTORY:
			*location = {kit::XdgConfigHome(), 0700};
			return B_OK;
		case B_USER_DATA_DIRECTORY:
			*location = {kit::XdgDataHome(), 0700};
			return B_OK;
		case B_USER_CACHE_DIRECTORY:
			*location = {kit::XdgCacheHome(), 0700};
			return B_OK;
		case B_USER_STATE_DIRECTORY:
			*location = {kit::XdgStateHome(), 0700};
			return B_OK;
		case B_USER_RUNTIME_DIRECTORY:
			// No fallback: the directory's lifetime and owner are the login
			// manager's business, and a made-up one would be shared unsafely.
			location->path = kit::XdgRuntimeDirectory();
			location->mode = 0700;
			// An empty path is turned into an error here, before find_directory could try to
			// create it.
			return location->path.empty() ? B_ENTRY_NOT_FOUND : B_OK;
		case B_USER_ADDONS_DIRECTORY:
			*location = {kit::XdgDataHome() + "/kit/add-ons", 0700};
			return B_OK;
		case B_DESKTOP_DIRECTORY:
			*location = {kit::JoinPath(kit::HomeDirectory(), "Desktop"), 0755};
			return B_OK;
		case B_TRASH_DIRECTORY:
			*location = {kit::XdgDataHome() + "/Trash/files", 0700};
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
	// Reached by a number cast to the enum that matches no case.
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
	// The terminator counts: "/tmp" needs 5 bytes, so a length of 4 gives B_BUFFER_OVERFLOW and
	// the buffer is not written.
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
	// Starting at 1 skips the root slash. For "/a/b" the first pass finds the slash at 2 and makes
	// "/a"; the second finds none, so substr takes the whole string, "/a/b" is made and the loop
	// returns.
	while (true) {
		size_t slash = clean.find('/', next);
		std::string level = clean.substr(0, slash);
		if (mkdir(level.c_str(), mode) < 0) {
			int error = errno;
			struct stat st;
			// mkdir can fail with something other than EEXIST on a level that is already there,
			// such as EROFS on a read-only file system, so an existing directory is accepted
			// whatever the error. If the level is missing, mkdir's own error is reported, saved
			// above because stat overwrites errno.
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
