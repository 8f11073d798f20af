/*
 * Answers two questions for the notice builder, which file an icon name means and what a desktop
 * entry is called, and packs both functions into one NoticeLookups. Either gives no value when
 * nothing is found.
 */
#include "DesktopLookups.h"

#include <gio/gdesktopappinfo.h>

#include <IconLookup.h>

namespace notifyd {

std::optional<std::string> IconThemeFile(const std::string& name)
{
	std::optional<kit::IconFile> found =
	        kit::IconLookup::FromEnvironment().Find({name}, kIconLookupSize);
	if (!found)
		return std::nullopt;
	return found->path;
}

std::optional<std::string> DesktopEntryName(const std::string& id)
{
	// An id is a file name, never a path.
	if (id.empty() || id.find('/') != std::string::npos)
		return std::nullopt;
	GDesktopAppInfo* info = g_desktop_app_info_new((id + ".desktop").c_str());
	if (info == nullptr)
		return std::nullopt;
	std::optional<std::string> name;
	// The text belongs to `info`, so it is copied before the unref.
	if (const char* text = g_app_info_get_name(G_APP_INFO(info)))
		name = text;
	g_object_unref(info);
	return name;
}

NoticeLookups DesktopLookups()
{
	return NoticeLookups{IconThemeFile, DesktopEntryName};
}

} // namespace notifyd
