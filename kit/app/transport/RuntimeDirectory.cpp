#include "RuntimeDirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Log.h"

namespace kit::transport {

namespace {

bool IsAbsolute(const char* path)
{
	return path && path[0] == '/';
}

// mkdir -p with mode 0700 for every component it creates.
status_t MakeDirectories(const std::string& path)
{
	for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
		std::string part = path.substr(0, slash);
		if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
			return status_from_errno(errno);
		if (slash == std::string::npos)
			return B_OK;
	}
}

std::string FallbackDirectory()
{
	const char* cache = getenv("XDG_CACHE_HOME");
	if (IsAbsolute(cache))
		return std::string(cache) + "/kit-runtime";
	const char* home = getenv("HOME");
	if (IsAbsolute(home))
		return std::string(home) + "/.cache/kit-runtime";
	return "/tmp/kit-runtime-" + std::to_string(geteuid());
}

} // namespace

status_t RuntimeDirectory(std::string* path)
{
	const char* runtime = getenv("XDG_RUNTIME_DIR");
	std::string directory;
	if (IsAbsolute(runtime)) {
		directory = std::string(runtime) + "/kit";
	} else {
		directory = FallbackDirectory();
		LogOnce("runtime-fallback:" + directory,
		        "XDG_RUNTIME_DIR is not set; keeping application sockets in %s", directory.c_str());
	}

	if (status_t status = MakeDirectories(directory); status != B_OK) {
		LogOnce("runtime-mkdir:" + directory, "cannot create %s: %s", directory.c_str(),
		        strerror(errno));
		return status;
	}
	struct stat info;
	if (lstat(directory.c_str(), &info) != 0)
		return status_from_errno(errno);
	if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
		// Someone else made it (or put a link there): sockets inside could be
		// reached or replaced by another user.
		LogOnce("runtime-owner:" + directory, "refusing %s: it is not a directory of this user",
		        directory.c_str());
		return B_PERMISSION_DENIED;
	}
	if ((info.st_mode & 07777) != 0700 && chmod(directory.c_str(), 0700) != 0)
		return status_from_errno(errno);
	*path = directory;
	return B_OK;
}

} // namespace kit::transport
