#include "PlatformPaths.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <sys/stat.h>

#include <cstring>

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

// The desktop entry of the application for a MIME type: the desktop's
// default when it declares the type, else the first installed application
// that does (in the order of the XDG data directories); or "".
std::string DefaultEntryFor(const char* type)
{
	std::string entry;
	if (GAppInfo* app = g_app_info_get_default_for_type(type, FALSE)) {
		if (Declares(app, type))
			entry = EntryFile(app);
		g_object_unref(app);
	}
	if (!entry.empty())
		return entry;
	GList* all = g_app_info_get_all();
	for (GList* item = all; item && entry.empty(); item = item->next) {
		GAppInfo* app = G_APP_INFO(item->data);
		if (Declares(app, type))
			entry = EntryFile(app);
	}
	g_list_free_full(all, g_object_unref);
	return entry;
}

std::string MailReaderEntry()
{
	std::string entry = DefaultEntryFor("message/rfc822");
	if (entry.empty())
		entry = DefaultEntryFor("x-scheme-handler/mailto");
	return entry;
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
