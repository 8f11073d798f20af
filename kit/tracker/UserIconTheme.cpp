/*
 * Asks a row of settings sources for an icon theme name and takes the first usable answer, falling
 * back to a fixed name. UserIconThemeName puts a cache in front of FindUserTheme, keyed by the
 * environment and the theme folders, so a change in either leads to a new search at once, while a
 * change in the settings themselves is noticed after the recheck interval.
 */
#include "UserIconTheme.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <optional>

#include "Clock.h"
#include "IconThemeFolder.h"
#include "XSettings.h"
#include "XdgDirectories.h"

namespace kit {

namespace {

std::string Environment(const char* name, const std::string& fallback = "")
{
	// A variable that is set but empty counts as unset.
	const char* value = getenv(name);
	return value && *value ? value : fallback;
}

// The name becomes one component of a path below a base folder, so a slash or a leading dot (as in
// "..") would lead elsewhere.
bool IsSafeName(const std::string& name)
{
	return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos;
}

std::optional<std::string> GSettingsTheme()
{
	// Without a session bus GSettings' dconf backend would try to start one
	// (D-Bus autolaunch); outside a session there is no user choice to read,
	// unless another backend was chosen.
	if (Environment("DBUS_SESSION_BUS_ADDRESS").empty() && Environment("GSETTINGS_BACKEND").empty())
		return std::nullopt;
	// One settings object for the process: dconf keeps it current itself.
	static GSettings* sSettings = [] () -> GSettings* {
		// The schema and key are checked first because g_settings_new ends the program when the
		// schema is not installed. A null result is kept in the static too, so the check runs once
		// per process.
		GSettingsSchemaSource* source = g_settings_schema_source_get_default();
		GSettingsSchema* schema = source ? g_settings_schema_source_lookup(
		                                           source, "org.gnome.desktop.interface", TRUE)
		                                 : nullptr;
		if (!schema)
			return nullptr;
		bool hasKey = g_settings_schema_has_key(schema, "icon-theme");
		g_settings_schema_unref(schema);
		return hasKey ? g_settings_new("org.gnome.desktop.interface") : nullptr;
	}();
	if (!sSettings)
		return std::nullopt;
	// Only what the user chose: the schema's default would otherwise hide
	// every settings.ini.
	GVariant* value = g_settings_get_user_value(sSettings, "icon-theme");
	if (!value)
		return std::nullopt;
	std::optional<std::string> theme;
	if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
		theme = g_variant_get_string(value, nullptr);
	// The string belongs to the variant, so it is released only after theme holds a copy.
	g_variant_unref(value);
	return theme;
}

std::optional<std::string> SettingsIniTheme()
{
	std::vector<std::string> files;
	const std::string configHome = XdgConfigHome();
	for (const char* version : {"gtk-4.0", "gtk-3.0"})
		files.push_back(configHome + "/" + version + "/settings.ini");
	for (const std::string& dir : XdgConfigDirs())
		files.push_back(dir + "/gtk-3.0/settings.ini");
	files.push_back("/etc/gtk-3.0/settings.ini");
	for (const std::string& path : files) {
		GKeyFile* file = g_key_file_new();
		std::optional<std::string> theme;
		if (g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr)) {
			gchar* value =
			        g_key_file_get_string(file, "Settings", "gtk-icon-theme-name", nullptr);
			if (value && IsSafeName(value))
				theme = value;
			g_free(value);
		}
		g_key_file_free(file);
		if (theme)
			return theme;
	}
	return std::nullopt;
}

std::string FindUserTheme(const std::vector<std::string>& themeFolders)
{
	std::string theme = Environment("KIT_ICON_THEME");
	if (IsSafeName(theme))
		return theme;
	// The unary plus turns the lambda into a plain function pointer, giving the list a single
	// element type. A source with an unusable name is treated like one without an answer, and the
	// next is asked.
	for (auto source : {+[] { return ReadXSettingsString("Net/IconThemeName"); }, &GSettingsTheme,
	                    &SettingsIniTheme}) {
		if (std::optional<std::string> found = source(); found && IsSafeName(*found))
			return *found;
	}
	for (const std::string& folder : themeFolders) {
		struct stat info;
		if (stat((folder + "/Adwaita/index.theme").c_str(), &info) == 0)
			return "Adwaita";
	}
	return "hicolor";
}

} // namespace

std::string UserIconThemeName(const std::vector<std::string>& themeFolders)
{
	// What the answer depends on besides the settings themselves.
	std::string key;
	for (const char* name : {"KIT_ICON_THEME", "DISPLAY", "HOME", "XDG_CONFIG_HOME",
	                         "XDG_CONFIG_DIRS", "DBUS_SESSION_BUS_ADDRESS", "GSETTINGS_BACKEND"})
		key += Environment(name) + '\n';
	for (const std::string& folder : themeFolders)
		key += folder + ':';

	static std::mutex sMutex;
	static std::string sKey, sTheme;
	static bigtime_t sCheckedAt = 0;
	static bool sKnown = false;
	const bigtime_t now = CurrentClock().Now();
	// Held during the search as well, so threads arriving together wait for one search instead of
	// each running their own. The returned string is copied before the lock is released.
	std::lock_guard lock(sMutex);
	if (sKnown && key == sKey && now >= sCheckedAt && now - sCheckedAt < kRecheckInterval)
		return sTheme;
	sTheme = FindUserTheme(themeFolders);
	sKey = std::move(key);
	sCheckedAt = now;
	sKnown = true;
	return sTheme;
}

} // namespace kit
