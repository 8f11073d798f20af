#include "PlatformPaths.h"

#include <dirent.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace kit {

namespace {

// Whether the application names `type` among its own MIME types. GIO also
// offers the handlers of a parent type (message/rfc822 is a kind of
// text/plain, so any text editor), which are no mail readers.
bool Declares(GAppInfo* app, const char* type)
{
	const char** types = g_app_info_get_supported_types(app);
	for (; types && *types; types++) {
		if (g_ascii_strcasecmp(*types, type) == 0)
			return true;
	}
	return false;
}

std::string EntryFile(GAppInfo* app)
{
	const char* file = G_IS_DESKTOP_APP_INFO(app)
	                           ? g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(app))
	                           : nullptr;
	return file ? file : "";
}

// The first desktop entry that declares `type`, read from the entry files
// themselves (GIO's own index of them is only refreshed from a GLib main
// loop, which a kit program does not run): the applications folders in XDG
// order, each in name order; or "".
std::string FirstEntryDeclaring(const char* type)
{
	std::vector<std::string> folders{std::string(g_get_user_data_dir()) + "/applications"};
	for (const char* const* dir = g_get_system_data_dirs(); dir && *dir; dir++)
		folders.push_back(std::string(*dir) + "/applications");
	for (const std::string& folder : folders) {
		std::vector<std::string> names;
		if (DIR* dir = opendir(folder.c_str())) {
			while (dirent* entry = readdir(dir)) {
				std::string name = entry->d_name;
				if (name.size() > 8 && name.compare(name.size() - 8, 8, ".desktop") == 0)
					names.push_back(name);
			}
			closedir(dir);
		}
		std::sort(names.begin(), names.end());
		for (const std::string& name : names) {
			std::string file = folder + "/" + name;
			GDesktopAppInfo* app = g_desktop_app_info_new_from_filename(file.c_str());
			if (!app)
				continue;
			bool declares = Declares(G_APP_INFO(app), type);
			g_object_unref(app);
			if (declares)
				return file;
		}
	}
	return std::string();
}

// The desktop entry of the application for a MIME type: the desktop's
// default when it declares the type, else the first installed application
// that does; or "".
std::string DefaultEntryFor(const char* type)
{
	std::string entry;
	if (GAppInfo* app = g_app_info_get_default_for_type(type, FALSE)) {
		if (Declares(app, type))
			entry = EntryFile(app);
		g_object_unref(app);
	}
	return entry.empty() ? FirstEntryDeclaring(type) : entry;
}

std::string FindMailReaderEntry()
{
	std::string entry = DefaultEntryFor("message/rfc822");
	if (entry.empty())
		entry = DefaultEntryFor("x-scheme-handler/mailto");
	return entry;
}

// When the places that decide the answer last changed: the applications
// folders (an entry installed or removed changes its folder) and the
// mimeapps.list files (the user's choice of default).
std::vector<int64_t> DesktopStamps()
{
	std::vector<std::string> places;
	places.push_back(std::string(g_get_user_config_dir()) + "/mimeapps.list");
	for (const char* const* dir = g_get_system_config_dirs(); dir && *dir; dir++)
		places.push_back(std::string(*dir) + "/mimeapps.list");
	places.push_back(std::string(g_get_user_data_dir()) + "/applications");
	places.push_back(std::string(g_get_user_data_dir()) + "/applications/mimeapps.list");
	for (const char* const* dir = g_get_system_data_dirs(); dir && *dir; dir++)
		places.push_back(std::string(*dir) + "/applications");
	std::vector<int64_t> stamps;
	for (const std::string& place : places) {
		struct stat st;
		stamps.push_back(stat(place.c_str(), &st) == 0
		                         ? st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec
		                         : -1);
	}
	return stamps;
}

// The mail reader's entry, looked up again only when the desktop's
// applications or defaults changed: a lookup reads every installed entry,
// a check is a few stat calls.
std::string MailReaderEntry()
{
	static std::mutex lock;
	static std::vector<int64_t> cachedStamps;
	static std::string cachedEntry;
	std::vector<int64_t> stamps = DesktopStamps();
	std::lock_guard guard(lock);
	if (stamps != cachedStamps) {
		cachedEntry = FindMailReaderEntry();
		cachedStamps = stamps;
	}
	return cachedEntry;
}

} // namespace

std::string MapPlatformPath(const char* path)
{
	if (!path)
		return std::string();
	if (strcmp(path, kPlatformMailReaderPath) == 0) {
		struct stat st;
		if (lstat(path, &st) == 0)
			return path;
		std::string entry = MailReaderEntry();
		if (!entry.empty())
			return entry;
	}
	return path;
}

} // namespace kit
