// The Bellwether program on a real X server (a private Xvfb) with the x11
// display: the window stands beside a dock window the way a desktop panel
// is found, follows the panel to another edge at the next re-stack, keeps
// a tall stack in the room beside it with the newest notice in view, and
// follows a change of the monitor at once.
#include <gtest/gtest.h>

#include <Application.h>
#include <Messenger.h>

#include "Bellwether.h"
#include "ServerProcess.h"
#include "XvfbServer.h"

using namespace Bellwether;

namespace {

BMessage Notice(const char* title, int8 type)
{
	BMessage message(kNotificationMessage);
	message.AddInt8(kTypeField, type);
	message.AddString(kAppField, "x11");
	message.AddString(kTitleField, title);
	message.AddString(kContentField, "beside the panel");
	message.AddInt32(kTimeoutField, 0);
	return message;
}

uint32_t Red(uint32_t pixel)
{
	return (pixel >> 16) & 0xff;
}

TEST(ServerX11, StandsBesideTheDockAndFollowsIt)
{
	kit::test::XvfbServer xvfb(1280, 800);
	ASSERT_TRUE(xvfb.IsRunning()) << xvfb.Error();
	kit::test::XTestClient desktop(xvfb.Display());
	ASSERT_TRUE(desktop.IsConnected());
	// A panel across the bottom, 30 pixels high.
	xcb_window_t dock = desktop.MakeDock(0, 770, 1280, 30, {0, 0, 0, 30});

	BApplication client("application/x-vnd.test-x11-client");
	bwtest::Process server(bwtest::ServerProgram(), {},
	                       {{"DISPLAY", xvfb.Display()}, {"KIT_BACKEND", "x11"}});
	ASSERT_TRUE(bwtest::WaitForServer()) << server.Errors();

	BMessage notice = Notice("Error", Error), reply;
	ASSERT_EQ(BMessenger(kSignature).SendMessage(&notice, &reply), B_OK);
	xcb_window_t window = desktop.WaitForViewable("InfoWindow");
	ASSERT_NE(window, static_cast<xcb_window_t>(XCB_NONE)) << server.Errors();

	// Right edges aligned with the panel; the window's last row lies on the
	// panel's top edge (y = 770).
	kit::test::WindowGeometry geometry;
	ASSERT_TRUE(bwtest::WaitUntilTrue([&] {
		geometry = desktop.Geometry(window);
		return geometry.width == 301 && geometry.x + geometry.width == 1280 &&
		       geometry.y + geometry.height - 1 == 770;
	})) << geometry.x
	    << "," << geometry.y << " " << geometry.width << "x" << geometry.height;

	// The error notice is drawn in red on the screen.
	ASSERT_TRUE(bwtest::WaitUntilTrue([&] {
		std::vector<uint32_t> pixel =
		        desktop.Pixels(geometry.x + 150, geometry.y + geometry.height - 6, 1, 1);
		return pixel.size() == 1 && Red(pixel[0]) == 255 && (pixel[0] & 0xffff) == 0;
	}));

	// The panel goes to the top; the window follows at the next notice.
	desktop.DestroyWindow(dock);
	desktop.MakeDock(0, 0, 1280, 30, {0, 0, 30, 0});
	BMessage second = Notice("Second", Information);
	ASSERT_EQ(BMessenger(kSignature).SendMessage(&second, &reply), B_OK);
	EXPECT_TRUE(bwtest::WaitUntilTrue([&] {
		geometry = desktop.Geometry(window);
		return geometry.x + geometry.width == 1280 && geometry.y == 29;
	})) << geometry.x
	    << "," << geometry.y << " " << geometry.width << "x" << geometry.height;
}

bool IsRed(uint32_t pixel)
{
	return Red(pixel) == 255 && (pixel & 0xffff) == 0;
}

TEST(ServerX11, ATallStackStaysInViewAndFollowsTheMonitor)
{
	kit::test::XvfbServer xvfb(1280, 800);
	ASSERT_TRUE(xvfb.IsRunning()) << xvfb.Error();
	kit::test::XTestClient desktop(xvfb.Display());
	ASSERT_TRUE(desktop.IsConnected());
	xcb_window_t dock = desktop.MakeDock(0, 770, 1280, 30, {0, 0, 0, 30});

	BApplication client("application/x-vnd.test-x11-client");
	bwtest::Process server(bwtest::ServerProgram(), {},
	                       {{"DISPLAY", xvfb.Display()}, {"KIT_BACKEND", "x11"}});
	ASSERT_TRUE(bwtest::WaitForServer()) << server.Errors();
	// 40 notices, far more than 800 pixels; the newest is red.
	BMessage reply;
	for (int i = 0; i < 39; i++) {
		BMessage notice = Notice(("Old " + std::to_string(i)).c_str(), Information);
		ASSERT_EQ(BMessenger(kSignature).SendMessage(&notice, &reply), B_OK);
	}
	BMessage newest = Notice("Newest", Error);
	ASSERT_EQ(BMessenger(kSignature).SendMessage(&newest, &reply), B_OK);
	xcb_window_t window = desktop.WaitForViewable("InfoWindow");
	ASSERT_NE(window, static_cast<xcb_window_t>(XCB_NONE)) << server.Errors();

	// Bottom panel: the window fills the room above it, from the screen's
	// top down to the panel's top row.
	kit::test::WindowGeometry geometry;
	auto report = [&] {
		return std::to_string(geometry.x) + "," + std::to_string(geometry.y) + " " +
		       std::to_string(geometry.width) + "x" + std::to_string(geometry.height);
	};
	ASSERT_TRUE(bwtest::WaitUntilTrue([&] {
		geometry = desktop.Geometry(window);
		return geometry.x + geometry.width == 1280 && geometry.y == 0 && geometry.height == 771;
	})) << report();
	// The newest notice, right under the title strip, is on the screen.
	auto newestInView = [&] {
		std::vector<uint32_t> column = desktop.Pixels(geometry.x + 250, geometry.y + 20, 1, 20);
		for (uint32_t pixel : column) {
			if (IsRed(pixel))
				return true;
		}
		return false;
	};
	EXPECT_TRUE(bwtest::WaitUntilTrue(newestInView));

	// Top panel: below it down to the screen's bottom, at the next notice.
	desktop.DestroyWindow(dock);
	dock = desktop.MakeDock(0, 0, 1280, 30, {0, 0, 30, 0});
	BMessage another = Notice("Newer", Error);
	ASSERT_EQ(BMessenger(kSignature).SendMessage(&another, &reply), B_OK);
	EXPECT_TRUE(bwtest::WaitUntilTrue([&] {
		geometry = desktop.Geometry(window);
		return geometry.x + geometry.width == 1280 && geometry.y == 29 &&
		       geometry.y + geometry.height - 1 == 799;
	})) << report();
	EXPECT_TRUE(bwtest::WaitUntilTrue(newestInView));

	// The monitor shrinks to 1024 x 700 (the panel narrows with it, and a
	// panel that moves alone moves nobody): the window moves onto the new
	// monitor at once, with no notice sent.
	desktop.MoveWindow(dock, 0, 0, 1024, 30);
	ASSERT_TRUE(desktop.SetMonitor(0, 0, 1024, 700));
	EXPECT_TRUE(bwtest::WaitUntilTrue([&] {
		geometry = desktop.Geometry(window);
		return geometry.x + geometry.width == 1024 && geometry.y == 29 &&
		       geometry.y + geometry.height - 1 == 699;
	})) << report() << server.Errors();
	EXPECT_TRUE(server.Running());
}

TEST(ServerX11, EndsWithAMessageWhenTheXServerGoesAway)
{
	kit::test::XvfbServer xvfb(1280, 800);
	ASSERT_TRUE(xvfb.IsRunning()) << xvfb.Error();
	BApplication client("application/x-vnd.test-x11-client");
	bwtest::Process server(bwtest::ServerProgram(), {},
	                       {{"DISPLAY", xvfb.Display()}, {"KIT_BACKEND", "x11"}});
	ASSERT_TRUE(bwtest::WaitForServer()) << server.Errors();
	BMessage notice = Notice("Seen", 0), reply;
	ASSERT_EQ(BMessenger(kSignature).SendMessage(&notice, &reply), B_OK);

	xvfb.Kill();
	EXPECT_EQ(server.Wait(), 1) << server.Errors();
	EXPECT_NE(server.Errors().find("lost the connection to the X server on " + xvfb.Display()),
	          std::string::npos)
	        << server.Errors();
	// Nobody is handed a start any more: the next start becomes the server.
	EXPECT_FALSE(BMessenger(kSignature).IsValid());
}

} // namespace
