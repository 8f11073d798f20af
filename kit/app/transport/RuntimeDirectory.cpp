/*
 * Picks the per-user directory, creates it and then checks what is really there before handing it
 * out. Each failed check sets a status and a reason together, and both end in one refusal text
 * that goes to the caller or to the log. The caller's path is written only on success.
 */
#include "RuntimeDirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Log.h"
#include "XdgDirectories.h"

namespace kit::transport {

namespace {

// mkdir -p with mode 0700 for every component it creates.
status_t MakeDirectories(const std::string& path)
{
	// The search starts at 1 to skip the leading slash: "/run/user/kit" makes "/run", "/run/user",
	// then the whole path once no slash is left.
	for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
		std::string part = path.substr(0, slash);
		// An existing name of any kind passes here; for the last component, RuntimeDirectory's
		// lstat decides whether it is a usable directory.
		if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
			return status_from_errno(errno);
		if (slash == std::string::npos)
			return B_OK;
	}
}

std::string FallbackDirectory()
{
	return XdgCacheHome() + "/kit-runtime";
}

} // namespace

status_t RuntimeDirectory(std::string* path, std::string* problem)
{
	const std::string runtime = XdgRuntimeDirectory();
	std::string directory;
	if (!runtime.empty()) {
		directory = runtime + "/kit";
	} else {
		directory = FallbackDirectory();
		// The key holds the directory, so a changed environment warns again, once per path.
		LogOnce("runtime-fallback:" + directory,
		        "XDG_RUNTIME_DIR is not set; keeping application sockets in %s", directory.c_str());
	}

	std::string why;
	status_t status = MakeDirectories(directory);
	if (status != B_OK) {
		why = std::string("it cannot be created: ") + strerror(errno);
	} else {
		// Ownership is checked before the mode, so chmod is tried only on a directory of this
		// user; 0755, for example, is tightened to 0700.
		struct stat info;
		if (lstat(directory.c_str(), &info) != 0) {
			status = status_from_errno(errno);
			why = std::string("it cannot be examined: ") + strerror(errno);
		} else if (S_ISLNK(info.st_mode)) {
			// Someone put a link there: sockets inside could be reached or
			// replaced by whoever owns where it points.
			status = B_PERMISSION_DENIED;
			why = "it is a symbolic link, not a directory";
		} else if (!S_ISDIR(info.st_mode)) {
			status = B_PERMISSION_DENIED;
			why = "it is not a directory";
		} else if (info.st_uid != geteuid()) {
			status = B_PERMISSION_DENIED;
			why = "it belongs to user " + std::to_string(info.st_uid) + ", not to user " +
			      std::to_string(geteuid());
		} else if ((info.st_mode & 07777) != 0700 && chmod(directory.c_str(), 0700) != 0) {
			status = status_from_errno(errno);
			why = std::string("it cannot be made private (mode 0700): ") + strerror(errno);
		}
	}
	if (status != B_OK) {
		std::string text = "refusing the runtime directory " + directory + ": " + why;
		if (problem)
			*problem = std::move(text); // the caller tells the person
		else
			LogOnce("runtime:" + text, "%s", text.c_str());
		return status;
	}
	*path = directory;
	return B_OK;
}

} // namespace kit::transport
