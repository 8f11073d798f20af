// The headless display: its virtual screen, the snapshot of the whole
// screen and how its writes are gathered, the display choice, and alerts on
// standard error.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <filesystem>

#include "Alert.h"
#include "Clock.h"
#include "SnapshotWriter.h"
#include "InterfaceTestSupport.h"
#include "TestEnvironment.h"

using namespace kit::test;

// KIT_SCREEN is set before each new backend is created, so every frame checked here is that of a
// fresh backend. BRect edges are inclusive: 640x480 pixels give a right edge of 639 and a bottom
// edge of 479.
TEST(HeadlessDisplayTest, TheBackendIsHeadlessWithTheScreenKitScreenNames)
{
	EXPECT_STREQ(kit::Display().Name(), "headless");
	EXPECT_EQ(kit::Display().ScreenFrame(), BRect(0, 0, 1279, 799));
	setenv("KIT_SCREEN", "640x480", 1);
	kit::SetDisplay(kit::CreateHeadlessBackend());
	EXPECT_EQ(kit::Display().ScreenFrame(), BRect(0, 0, 639, 479));
	setenv("KIT_SCREEN", "640", 1); // malformed: the default
	kit::SetDisplay(kit::CreateHeadlessBackend());
	EXPECT_EQ(kit::Display().ScreenFrame(), BRect(0, 0, 1279, 799));
	// The variable is cleared and the display replaced so that later tests in the same process
	// don't inherit this test's screen.
	unsetenv("KIT_SCREEN");
	kit::SetDisplay(nullptr);
}

TEST(HeadlessDisplayTest, TheSnapshotShowsTheWholeScreenWithEachShownWindow)
{
	std::string path = PrivateRoot() + "/screen.png";
	setenv("KIT_SNAPSHOT", path.c_str(), 1);
	setenv("KIT_SCREEN", "400x300", 1);
	kit::SetDisplay(kit::CreateHeadlessBackend());
	{
		// With inclusive edges the window covers x 50 to 149 and y 60 to 109, and the 100 x 50
		// view fills it. So (50, 60) and (149, 109) below are its opposite corner pixels, and
		// (150, 110) is the first one diagonally outside.
		TestWindow window(BRect(50, 60, 149, 109));
		auto* view = window.Add(new FunctionView(BRect(0, 0, 99, 49), nullptr));
		window->Lock();
		view->SetViewColor(kRed);
		view->Invalidate();
		window->Unlock();
		// The returned bitmap is dropped: the call is there to have the pending red update drawn
		// before the snapshot is taken.
		window.Pixels();
		kit::WriteHeadlessSnapshotNow();

		cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
		ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
		EXPECT_EQ(cairo_image_surface_get_width(png), 400);
		EXPECT_EQ(cairo_image_surface_get_height(png), 300);
		// Cairo keeps each pixel as a 32-bit word in native byte order, so on a little-endian
		// machine the bytes run blue, green, red. Rows are found by the stride, which may exceed
		// width * 4.
		auto pixel = [png](int x, int y) {
			const uint8* row =
			        cairo_image_surface_get_data(png) + y * cairo_image_surface_get_stride(png);
			return make_color(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]);
		};
		EXPECT_EQ(pixel(50, 60), kRed);
		EXPECT_EQ(pixel(149, 109), kRed);
		EXPECT_EQ(pixel(150, 110), ui_color(B_DESKTOP_COLOR));
		EXPECT_EQ(pixel(399, 0), ui_color(B_PANEL_BACKGROUND_COLOR)); // the virtual panel
		cairo_surface_destroy(png);

		BBitmap* screen = kit::Display().CaptureScreen();
		ASSERT_NE(screen, nullptr);
		EXPECT_EQ(screen->PixelAt(100, 80), kRed);
		delete screen;

		// Only the picture itself is left: it was written beside and renamed.
		int files = 0;
		// rfind at position 0 is a prefix test, so a leftover whose name adds a suffix to the
		// picture's would be counted too.
		for (const auto& entry : std::filesystem::directory_iterator(PrivateRoot())) {
			if (entry.path().filename().string().rfind("screen.png", 0) == 0)
				files++;
		}
		EXPECT_EQ(files, 1);

		// Pixel (100, 80) was inside the red window; once that is hidden the desktop colour must
		// show there.
		window->Hide();
		kit::WriteHeadlessSnapshotNow();
		cairo_surface_t* hidden = cairo_image_surface_create_from_png(path.c_str());
		const uint8* row =
		        cairo_image_surface_get_data(hidden) + 80 * cairo_image_surface_get_stride(hidden);
		EXPECT_EQ(make_color(row[100 * 4 + 2], row[100 * 4 + 1], row[100 * 4]),
		          ui_color(B_DESKTOP_COLOR));
		cairo_surface_destroy(hidden);
	}
	unsetenv("KIT_SNAPSHOT");
	unsetenv("KIT_SCREEN");
	kit::SetDisplay(nullptr);
}

namespace {

// Loads the file anew on each call, so it sees the latest write. An unreadable picture gives a
// colour with alpha 0, which equals none of the opaque colours expected, so the comparison fails
// instead of reading bad data.
rgb_color SnapshotPixel(const std::string& path, int x, int y)
{
	cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
	rgb_color color = {0, 0, 0, 0};
	if (cairo_surface_status(png) == CAIRO_STATUS_SUCCESS) {
		const uint8* row = cairo_image_surface_get_data(png) + y * cairo_image_surface_get_stride(png);
		color = make_color(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]);
	}
	cairo_surface_destroy(png);
	return color;
}

} // namespace

TEST(HeadlessDisplayTest, SnapshotWritesAreGatheredAndTheLastStateIsAlwaysWritten)
{
	// A burst of changes costs one write at once and one more for the last
	// state when the interval has passed on the kit's clock, not one each.
	kit::ScopedManualClock clock;
	std::string path = PrivateRoot() + "/burst.png";
	setenv("KIT_SNAPSHOT", path.c_str(), 1);
	setenv("KIT_SCREEN", "200x100", 1);
	kit::SetDisplay(kit::CreateHeadlessBackend());
	{
		TestWindow window(BRect(10, 10, 59, 39));
		auto* view = window.Add(new FunctionView(BRect(0, 0, 49, 29), nullptr));
		window.Pixels();
		ASSERT_TRUE(kit::WaitForHeadlessSnapshots(1)) << "the first change is written at once";
		const uint64 first = kit::HeadlessSnapshotsWritten();
		EXPECT_EQ(first, 1u);

		const rgb_color kGreen = {0, 200, 0, 255};
		const rgb_color colors[] = {kRed, kGreen, kBlue, kRed, kGreen};
		// Pixels() after each colour has that change drawn before the next is made, so the display
		// gets five separate changes rather than one merged update. The last colour is green,
		// which the gathered write must show.
		for (rgb_color color : colors) {
			window->Lock();
			view->SetViewColor(color);
			view->Invalidate();
			window->Unlock();
			window.Pixels();
		}
		// No time has passed: nothing more was written.
		EXPECT_EQ(kit::HeadlessSnapshotsWritten(), first);

		// One full interval makes the held-back write due. The wait comes before the file is read,
		// and the count of first + 1 then shows that all five changes cost a single write.
		clock->Advance(kit::SnapshotWriter::kMinInterval);
		ASSERT_TRUE(kit::WaitForHeadlessSnapshots(first + 1));
		EXPECT_EQ(SnapshotPixel(path, 20, 20), kGreen);
		EXPECT_EQ(kit::HeadlessSnapshotsWritten(), first + 1);

		// A change after a quiet spell is written without waiting.
		clock->Advance(10 * kit::SnapshotWriter::kMinInterval);
		// The clock isn't advanced after this change, so the wait below succeeds only if the write
		// needs no further time to pass.
		window->Lock();
		view->SetViewColor(kBlue);
		view->Invalidate();
		window->Unlock();
		window.Pixels();
		ASSERT_TRUE(kit::WaitForHeadlessSnapshots(first + 2));
		EXPECT_EQ(SnapshotPixel(path, 20, 20), kBlue);
	}
	unsetenv("KIT_SNAPSHOT");
	unsetenv("KIT_SCREEN");
	kit::SetDisplay(nullptr);
}

TEST(HeadlessDisplayTest, AnAlertGoesToStandardErrorAndGoReturnsAtOnce)
{
	// Capturing starts before the alert is built, so text written at any point up to Go's return
	// is collected.
	testing::internal::CaptureStderr();
	auto* alert = new BAlert("Bellwether",
	                         "Couldn't start settings  monitor. Live settings "
	                         "changes disabled.",
	                         "Darn.", nullptr, nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT);
	// Go returns the index of the chosen button; 0 is "Darn.", the only one given.
	EXPECT_EQ(alert->Go(), 0);
	std::string output = testing::internal::GetCapturedStderr();
	EXPECT_NE(output.find("Bellwether: Couldn't start settings  monitor. Live settings changes "
	                      "disabled."),
	          std::string::npos)
	        << output;
	EXPECT_NE(output.find("Darn."), std::string::npos);
}
