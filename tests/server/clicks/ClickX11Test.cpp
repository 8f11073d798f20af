// Clicks on a notice under a real X server (a private Xvfb): the x11
// display turns X button presses into mouse-downs, and only a primary click
// takes a notice away; the close box too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "Bellwether.h"
#include "InfoView.h"
#include "InfoWindow.h"
#include "ServerHarness.h"
#include "X11Display.h"
#include "XvfbServer.h"

using bwtest::Notice;

namespace {

TEST(ClicksUnderX11, OnlyPrimaryClicksDismiss)
{
	kit::test::XvfbServer xvfb;
	ASSERT_TRUE(xvfb.IsRunning()) << xvfb.Error();
	setenv("DISPLAY", xvfb.Display().c_str(), 1);
	setenv("KIT_BACKEND", "x11", 1);
	kit::RegisterX11Display();
	kit::test::XTestClient desktop(xvfb.Display());
	ASSERT_TRUE(desktop.IsConnected());

	bwtest::ServerHarness server;
	for (const char* title : {"first", "second", "third"})
		server.SendToApp(Notice(title));
	server.Settle();
	xcb_window_t window = desktop.WaitForViewable("InfoWindow");
	ASSERT_NE(window, static_cast<xcb_window_t>(XCB_NONE));
	kit::test::WindowGeometry geometry = desktop.Geometry(window);

	// A point of notice `index` in root coordinates.
	auto at = [&](int32 index, bool closeBox) {
		BPoint point;
		server.Locked([&] {
			InfoView* view = server.Window()->InfoViewAt(index);
			BRect bounds = view->Bounds();
			point = view->ConvertToWindow(closeBox ? BPoint(bounds.right - 7, 7)
			                                       : BPoint(20, bounds.Height() / 2));
		});
		return std::make_pair(geometry.x + int(point.x), geometry.y + int(point.y));
	};
	auto titles = [&] {
		std::vector<std::string> shown;
		server.Locked([&] {
			for (int32 i = 0; i < server.Window()->CountInfoViews(); i++)
				shown.push_back(server.Window()->InfoViewAt(i)->Title().String());
		});
		return shown;
	};

	// Right, middle and right-with-left on "first", then a left click on
	// "second": once "second" is gone, every earlier click was handled.
	auto [fx, fy] = at(0, false);
	desktop.Click(fx, fy, {3});
	desktop.Click(fx, fy, {2});
	desktop.Click(fx, fy, {3, 1});
	auto [sx, sy] = at(1, false);
	desktop.Click(sx, sy, {1});
	ASSERT_TRUE(bwtest::WaitUntil([&] { return titles().size() == 2; }));
	EXPECT_EQ(titles(), (std::vector<std::string>{"first", "third"}));

	// "first" moves up into the place of "second" with the next re-stack.
	server.Settle();
	auto [cx, cy] = at(0, true);
	desktop.Click(cx, cy, {1});
	ASSERT_TRUE(bwtest::WaitUntil([&] { return titles().size() == 1; }));
	EXPECT_EQ(titles(), (std::vector<std::string>{"third"}));
}

} // namespace
