// Key presses under a private Xvfb whose keymap the test sets with
// setxkbmap, as a person's desktop does: the text comes from the layout,
// its groups and levels (Cyrillic and Greek legacy keysyms, AltGr), and a
// keymap set while the keyboard runs is taken up from the server's news.
#include <gtest/gtest.h>

#include <poll.h>

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "Window.h"
#include "X11Fixture.h"
#include "X11Keyboard.h"
#include "XvfbServer.h"

namespace kit {
namespace {

// evdev key codes of the keys the cases press.
constexpr uint8_t kKeyQ = 24, kKeyE = 26, kKeyA = 38, kKey2 = 11, kReturn = 36;
// The core state bits of a press: Shift, Lock, Mod5 (AltGr, ISO_Level3_Shift
// in the usual keymaps), and the second group (bits 13-14).
constexpr uint16_t kShift = 0x01, kLock = 0x02, kAltGr = 0x80, kSecondGroup = 1 << 13;

bool SetLayout(const std::string& display, const std::string& layout)
{
	const std::string command = "setxkbmap -display " + display +
	                            " -rules evdev -model pc105 -layout " + layout;
	return std::system(command.c_str()) == 0;
}

xcb_key_press_event_t Press(uint8_t keycode, uint16_t state)
{
	xcb_key_press_event_t event{};
	event.response_type = XCB_KEY_PRESS;
	event.detail = keycode;
	event.state = state;
	return event;
}

struct LayoutCase {
	const char* layout;
	uint8_t keycode;
	uint16_t state;
	const char* bytes;
};

void PrintTo(const LayoutCase& c, std::ostream* out)
{
	*out << c.layout << " key " << int(c.keycode) << " state 0x" << std::hex << c.state;
}

class X11KeyboardLayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(X11KeyboardLayoutTest, ThePressGivesTheLayoutsText)
{
	test::XvfbServer server;
	ASSERT_TRUE(server.IsRunning()) << server.Error();
	ASSERT_TRUE(SetLayout(server.Display(), GetParam().layout));
	xcb_connection_t* connection = xcb_connect(server.Display().c_str(), nullptr);
	ASSERT_FALSE(xcb_connection_has_error(connection));
	{
		X11Keyboard keyboard(connection);
		xcb_key_press_event_t press = Press(GetParam().keycode, GetParam().state);
		EXPECT_EQ(keyboard.Bytes(&press), GetParam().bytes);
	}
	xcb_disconnect(connection);
}

INSTANTIATE_TEST_SUITE_P(Layouts, X11KeyboardLayoutTest,
	testing::Values(LayoutCase{"us", kKeyA, 0, "a"},
	                LayoutCase{"us", kKeyA, kShift, "A"},
	                LayoutCase{"us", kKeyA, kLock, "A"},
	                LayoutCase{"us", kKeyA, kLock | kShift, "a"},
	                LayoutCase{"us", kReturn, 0, "\n"},
	                LayoutCase{"ru", kKeyA, 0, "\xd1\x84"},         // ф
	                LayoutCase{"ru", kKeyA, kShift, "\xd0\xa4"},    // Ф
	                LayoutCase{"gr", kKeyA, 0, "\xce\xb1"},         // α
	                LayoutCase{"gr", kKeyA, kShift, "\xce\x91"},    // Α
	                LayoutCase{"us,ru", kKeyA, kSecondGroup, "\xd1\x84"},
	                LayoutCase{"de", kKeyQ, kAltGr, "@"},
	                LayoutCase{"de", kKeyE, kAltGr, "\xe2\x82\xac"}, // €
	                LayoutCase{"de", kKey2, kAltGr, "\xc2\xb2"}));   // ²

TEST(X11KeyboardLayout, AKeymapSetWhileTheKeyboardRunsIsTakenUp)
{
	test::XvfbServer server;
	ASSERT_TRUE(server.IsRunning()) << server.Error();
	ASSERT_TRUE(SetLayout(server.Display(), "us"));
	xcb_connection_t* connection = xcb_connect(server.Display().c_str(), nullptr);
	ASSERT_FALSE(xcb_connection_has_error(connection));
	{
		X11Keyboard keyboard(connection);
		xcb_flush(connection);
		xcb_key_press_event_t press = Press(kKeyA, 0);
		EXPECT_EQ(keyboard.Bytes(&press), "a");

		ASSERT_TRUE(SetLayout(server.Display(), "gr"));
		// Wait for the server's news of the new keymap (not for a time).
		bool told = false;
		while (!told) {
			struct pollfd ready = {xcb_get_file_descriptor(connection), POLLIN, 0};
			ASSERT_GT(poll(&ready, 1, 20000), 0) << "no keymap news from the server";
			while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
				told = keyboard.HandleEvent(event) || told;
				free(event);
			}
		}
		EXPECT_EQ(keyboard.Bytes(&press), "\xce\xb1");
	}
	xcb_disconnect(connection);
}

// The keymap is read at the first press, not when the keyboard is made: a
// layout set in between, its news never handled, is the one the press reads.
TEST(X11KeyboardLayout, TheFirstPressReadsTheKeymapInUseThen)
{
	test::XvfbServer server;
	ASSERT_TRUE(server.IsRunning()) << server.Error();
	ASSERT_TRUE(SetLayout(server.Display(), "us"));
	xcb_connection_t* connection = xcb_connect(server.Display().c_str(), nullptr);
	ASSERT_FALSE(xcb_connection_has_error(connection));
	{
		X11Keyboard keyboard(connection);
		ASSERT_TRUE(SetLayout(server.Display(), "gr"));
		xcb_key_press_event_t press = Press(kKeyA, 0);
		EXPECT_EQ(keyboard.Bytes(&press), "\xce\xb1");
	}
	xcb_disconnect(connection);
}

// A window that writes down the text of each B_KEY_DOWN it gets.
class KeyWindow : public BWindow {
public:
	KeyWindow() : BWindow(BRect(100, 100, 299, 199), "Keys", B_TITLED_WINDOW, 0) {}

	void MessageReceived(BMessage* message) override
	{
		if (message->what != B_KEY_DOWN) {
			BWindow::MessageReceived(message);
			return;
		}
		const char* bytes = nullptr;
		message->FindString("bytes", &bytes);
		std::lock_guard lock(fMutex);
		fTexts.push_back(bytes ? bytes : "");
		fChanged.notify_all();
	}

	// The texts once there are `count` (fewer after a generous limit).
	std::vector<std::string> WaitFor(size_t count)
	{
		std::unique_lock lock(fMutex);
		fChanged.wait_for(lock, std::chrono::seconds(20), [&] { return fTexts.size() >= count; });
		return fTexts;
	}

private:
	std::mutex fMutex;
	std::condition_variable fChanged;
	std::vector<std::string> fTexts;
};

constexpr uint8_t kRightAlt = 108, kLeftShift = 50;

// Real presses through the server (XTEST), the window focused: the state
// the server reports with each press picks the level, AltGr included.
using X11KeyTextTest = test::X11Test;

TEST_F(X11KeyTextTest, KeyPressesGiveTheTextOfTheLayoutInUse)
{
	auto* window = new KeyWindow;
	window->Show();
	xcb_window_t native = Native("Keys");
	ASSERT_NE(native, XCB_NONE);
	xcb_set_input_focus(Client().Connection(), XCB_INPUT_FOCUS_POINTER_ROOT, native,
	                    XCB_CURRENT_TIME);
	Client().RoundTrip();

	ASSERT_TRUE(SetLayout(fServer->Display(), "de"));
	Client().PressKeys({kRightAlt, kKeyQ});
	Client().PressKeys({kRightAlt, kKeyE});
	ASSERT_TRUE(SetLayout(fServer->Display(), "ru"));
	Client().PressKeys({kKeyA});
	Client().PressKeys({kLeftShift, kKeyA});
	ASSERT_TRUE(SetLayout(fServer->Display(), "gr"));
	Client().PressKeys({kKeyA});

	EXPECT_EQ(window->WaitFor(5), (std::vector<std::string>{"@", "\xe2\x82\xac", "\xd1\x84",
	                                                        "\xd0\xa4", "\xce\xb1"}));
	test::CloseWindow(window);
}

} // namespace
} // namespace kit
