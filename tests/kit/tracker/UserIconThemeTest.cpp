// The user's icon theme: the XSETTINGS property as a settings manager
// publishes it (read from its bytes, and from a private X server with a
// small settings owner that the test runs itself), over the user's
// GSettings value (GSettings' memory backend), over GTK's settings.ini.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Clock.h"
#include "IconThemeFolder.h"
#include "TestEnvironment.h"
#include "UserIconTheme.h"
#include "XSettings.h"
#include "XvfbServer.h"

namespace {

struct Setting {
	uint8_t type; // 0 integer, 1 string, 2 colour
	std::string name;
	std::string text;    // for strings
	uint32_t number = 0; // for integers
};

// The bytes of a _XSETTINGS_SETTINGS property.
std::vector<uint8_t> Encode(const std::vector<Setting>& settings, bool bigEndian)
{
	std::vector<uint8_t> bytes;
	auto card16 = [&](uint32_t v) {
		if (bigEndian)
			bytes.insert(bytes.end(), {uint8_t(v >> 8), uint8_t(v)});
		else
			bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8)});
	};
	auto card32 = [&](uint32_t v) {
		if (bigEndian)
			bytes.insert(bytes.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
		else
			bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
	};
	auto padded = [&](const std::string& text) {
		bytes.insert(bytes.end(), text.begin(), text.end());
		bytes.resize((bytes.size() + 3) & ~size_t(3), 0);
	};
	bytes.insert(bytes.end(), {uint8_t(bigEndian ? 1 : 0), 0, 0, 0});
	card32(7); // serial
	card32(uint32_t(settings.size()));
	for (const Setting& setting : settings) {
		bytes.insert(bytes.end(), {setting.type, 0});
		card16(uint32_t(setting.name.size()));
		padded(setting.name);
		card32(1); // last change
		if (setting.type == 0) {
			card32(setting.number);
		} else if (setting.type == 1) {
			card32(uint32_t(setting.text.size()));
			padded(setting.text);
		} else {
			card32(0);
			card32(0);
		}
	}
	return bytes;
}

const std::vector<Setting> kDesktop = {
        {0, "Net/DoubleClickTime", "", 400},
        {2, "Gtk/Color", "", 0},
        {1, "Gtk/FontName", "Cantarell 11", 0},
        {1, "Net/IconThemeName", "Papirus", 0},
};

TEST(XSettings, FindsAStringInEitherByteOrder)
{
	for (bool bigEndian : {false, true}) {
		SCOPED_TRACE(bigEndian);
		std::vector<uint8_t> bytes = Encode(kDesktop, bigEndian);
		EXPECT_EQ(kit::ParseXSettingsString(bytes, "Net/IconThemeName"), "Papirus");
		EXPECT_EQ(kit::ParseXSettingsString(bytes, "Gtk/FontName"), "Cantarell 11");
		EXPECT_EQ(kit::ParseXSettingsString(bytes, "Net/DoubleClickTime"), std::nullopt);
		EXPECT_EQ(kit::ParseXSettingsString(bytes, "Net/ThemeName"), std::nullopt);
	}
}

TEST(XSettings, RefusesMalformedBytes)
{
	std::vector<uint8_t> good = Encode(kDesktop, false);
	std::vector<uint8_t> badOrder = good;
	badOrder[0] = 2;
	std::vector<uint8_t> badType = Encode({{7, "Net/IconThemeName", "x", 0}}, false);
	std::vector<uint8_t> hugeLength = Encode({{1, "Net/IconThemeName", "abcd", 0}}, false);
	hugeLength[hugeLength.size() - 8] = 0xff; // the string's length, low byte first
	hugeLength[hugeLength.size() - 5] = 0x7f;
	// More settings announced than there are: the reader stops at the end.
	std::vector<uint8_t> tooMany = Encode({{0, "Net/DoubleClickTime", "", 400}}, false);
	tooMany[8] = 0xff;
	tooMany[11] = 0xff;
	std::vector<std::vector<uint8_t>> cases = {
	        {},
	        std::vector<uint8_t>(good.begin(), good.begin() + 11),
	        std::vector<uint8_t>(good.begin(), good.end() - 1),
	        badOrder,
	        badType,
	        hugeLength,
	        tooMany,
	};
	for (size_t i = 0; i < cases.size(); i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(kit::ParseXSettingsString(cases[i], "Net/IconThemeName"), std::nullopt);
	}
}

// A settings manager of the test's own: it owns _XSETTINGS_S0 and publishes
// the property, as xsettingsd or gnome-settings-daemon do.
class SettingsOwner {
public:
	SettingsOwner(const std::string& display, const std::vector<Setting>& settings)
	{
		fConnection = xcb_connect(display.c_str(), nullptr);
		const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(fConnection)).data;
		xcb_window_t window = xcb_generate_id(fConnection);
		xcb_create_window(fConnection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
		                  XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
		xcb_atom_t property = Atom("_XSETTINGS_SETTINGS");
		std::vector<uint8_t> bytes = Encode(settings, false);
		xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, window, property, property, 8,
		                    uint32_t(bytes.size()), bytes.data());
		xcb_set_selection_owner(fConnection, window, Atom("_XSETTINGS_S0"), XCB_CURRENT_TIME);
		// A round trip: the owner and property are in place once it returns.
		free(xcb_get_input_focus_reply(fConnection, xcb_get_input_focus(fConnection), nullptr));
	}
	~SettingsOwner() { xcb_disconnect(fConnection); }

private:
	xcb_atom_t Atom(const char* name)
	{
		std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
		        xcb_intern_atom_reply(fConnection,
		                              xcb_intern_atom(fConnection, 0, uint16_t(strlen(name)), name),
		                              nullptr),
		        &free);
		return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
	}

	xcb_connection_t* fConnection;
};

TEST(UserIconTheme, XSettingsThenGSettingsThenSettingsIni)
{
	kit::test::XvfbServer server;
	ASSERT_TRUE(server.IsRunning()) << server.Error();
	kit::ScopedManualClock clock;
	unsetenv("KIT_ICON_THEME");
	unsetenv("DBUS_SESSION_BUS_ADDRESS");
	setenv("GSETTINGS_BACKEND", "memory", 1);
	const std::string config = kit::test::PrivateRoot() + "/theme-config";
	std::filesystem::create_directories(config + "/gtk-3.0");
	std::ofstream(config + "/gtk-3.0/settings.ini") << "[Settings]\ngtk-icon-theme-name=IniTheme\n";
	setenv("XDG_CONFIG_HOME", config.c_str(), 1);
	const std::vector<std::string> folders = {kit::test::PrivateRoot() + "/no-icons"};

	setenv("DISPLAY", server.Display().c_str(), 1);
	// No settings manager and no GSettings choice: GTK's settings.ini.
	EXPECT_EQ(kit::UserIconThemeName(folders), "IniTheme");

	// The user's GSettings choice (the schema's default would not count).
	GSettings* settings = g_settings_new("org.gnome.desktop.interface");
	g_settings_set_string(settings, "icon-theme", "GTheme");
	clock->Advance(kit::kRecheckInterval);
	EXPECT_EQ(kit::UserIconThemeName(folders), "GTheme");
	{
		SettingsOwner owner(server.Display(), {{1, "Net/IconThemeName", "XTheme", 0}});
		// Kept for a few seconds, then asked again.
		EXPECT_EQ(kit::UserIconThemeName(folders), "GTheme");
		clock->Advance(kit::kRecheckInterval);
		EXPECT_EQ(kit::UserIconThemeName(folders), "XTheme");
	}
	// Outside X (no $DISPLAY) there are no XSETTINGS.
	unsetenv("DISPLAY");
	EXPECT_EQ(kit::UserIconThemeName(folders), "GTheme");
	g_settings_reset(settings, "icon-theme");
	clock->Advance(kit::kRecheckInterval);
	EXPECT_EQ(kit::UserIconThemeName(folders), "IniTheme");
	g_object_unref(settings);
}

} // namespace
