// X11DesktopCache without a server: X is read once, and again only after
// the event thread said something changed.
#include <gtest/gtest.h>

#include "X11DesktopCache.h"

namespace kit {
namespace {

TEST(X11DesktopCacheTest, ReadsAgainOnlyAfterAChange)
{
	X11DesktopCache cache;
	int monitorReads = 0, panelReads = 0, workAreaReads = 0;
	BRect monitor(0, 0, 1279, 799);
	status_t panelStatus = B_ENTRY_NOT_FOUND;
	BRect panel(1120, 0, 1279, 39);
	auto readMonitor = [&] {
		monitorReads++;
		return monitor;
	};
	BRect workArea(0, 0, 1279, 799);
	auto readWorkArea = [&] {
		workAreaReads++;
		return workArea;
	};
	auto readPanel = [&](BRect* frame, deskbar_location* location) {
		panelReads++;
		*frame = panel;
		*location = B_DESKBAR_RIGHT_TOP;
		return panelStatus;
	};

	BRect frame(-1, -1, -1, -1);
	deskbar_location location = B_DESKBAR_BOTTOM;
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(cache.PrimaryMonitor(readMonitor), monitor);
		EXPECT_EQ(cache.Deskbar(&frame, &location, readPanel), B_ENTRY_NOT_FOUND);
		EXPECT_EQ(cache.WorkArea(readWorkArea), workArea);
	}
	EXPECT_EQ(workAreaReads, 1);
	EXPECT_EQ(monitorReads, 1);
	EXPECT_EQ(panelReads, 1);
	// No panel: what the caller passed stays untouched.
	EXPECT_EQ(frame, BRect(-1, -1, -1, -1));
	EXPECT_EQ(location, B_DESKBAR_BOTTOM);

	// A dock appears and the monitor grows: both are read again, once.
	panelStatus = B_OK;
	monitor.Set(0, 0, 1919, 1079);
	workArea.Set(0, 40, 1919, 1079);
	cache.Invalidate();
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(cache.PrimaryMonitor(readMonitor), monitor);
		ASSERT_EQ(cache.Deskbar(&frame, &location, readPanel), B_OK);
		EXPECT_EQ(frame, panel);
		EXPECT_EQ(location, B_DESKBAR_RIGHT_TOP);
		EXPECT_EQ(cache.WorkArea(readWorkArea), workArea);
	}
	EXPECT_EQ(workAreaReads, 2);
	EXPECT_EQ(monitorReads, 2);
	EXPECT_EQ(panelReads, 2);
}

} // namespace
} // namespace kit
