// How the desktop panel is found among the dock windows: the edge, the
// location and the choice between several docks.
#include <gtest/gtest.h>

#include "X11Panel.h"

namespace kit {
namespace {

// BRect edges are inclusive, so this monitor is 1280 by 800 pixels: a bar 24 pixels high covers
// rows 0 to 23 at the top, or 776 to 799 at the bottom.
const BRect kMonitor(0, 0, 1279, 799);

// One dock on kMonitor and the location it must yield. The strut may be left empty for a dock that
// reserves no space.
struct PanelCase {
	const char* name;
	BRect frame;
	std::vector<uint32> strut; // left, right, top, bottom
	deskbar_location expected;
};

// Copies at most four strut values. A shorter list leaves the remaining entries as DockInfo's own
// construction set them, so {} describes a dock without a strut.
DockInfo Dock(BRect frame, const std::vector<uint32>& strut)
{
	DockInfo dock;
	dock.frame = frame;
	for (size_t i = 0; i < 4 && i < strut.size(); i++)
		dock.strut[i] = strut[i];
	return dock;
}

// GoogleTest finds this overload through the type's namespace and prints the case's name in
// messages instead of the struct's raw bytes.
void PrintTo(const PanelCase& c, std::ostream* os)
{
	*os << c.name;
}

class PanelLocationTest : public testing::TestWithParam<PanelCase> {};

TEST_P(PanelLocationTest, EdgeAndCornerFollowStrutAndShape)
{
	const PanelCase& c = GetParam();
	BRect frame;
	deskbar_location location;
	// A fatal check, because location has no initial value and must not be read after a failed
	// call.
	ASSERT_TRUE(ChoosePanel(kMonitor, {Dock(c.frame, c.strut)}, &frame, &location));
	EXPECT_EQ(location, c.expected);
	EXPECT_EQ(frame, c.frame);
}

// The strut names the edge and the frame's shape decides between bar and corner. TopBar and
// TopRightBlock both reserve the top, but the first spans columns 0 to 1279 and the second just
// 1120 to 1279, so it becomes a corner. Columns have no plain side location: one from row 0 counts
// as the top corner, and one from row 500 of 800 as the bottom corner. The last case has no strut,
// so its frame alone must give the edge.
INSTANTIATE_TEST_SUITE_P(
        Docks, PanelLocationTest,
        testing::Values(
                PanelCase{"TopBar", BRect(0, 0, 1279, 23), {0, 0, 24, 0}, B_DESKBAR_TOP},
                PanelCase{"BottomBar", BRect(0, 776, 1279, 799), {0, 0, 0, 24}, B_DESKBAR_BOTTOM},
                PanelCase{"TopRightBlock",
                          BRect(1120, 0, 1279, 59),
                          {0, 0, 60, 0},
                          B_DESKBAR_RIGHT_TOP},
                PanelCase{"TopLeftBlock", BRect(0, 0, 159, 59), {0, 0, 60, 0}, B_DESKBAR_LEFT_TOP},
                PanelCase{"BottomRightBlock",
                          BRect(1120, 740, 1279, 799),
                          {0, 0, 0, 60},
                          B_DESKBAR_RIGHT_BOTTOM},
                PanelCase{"LeftColumn", BRect(0, 0, 47, 799), {48, 0, 0, 0}, B_DESKBAR_LEFT_TOP},
                PanelCase{"RightColumnLow",
                          BRect(1232, 500, 1279, 799),
                          {0, 48, 0, 0},
                          B_DESKBAR_RIGHT_BOTTOM},
                PanelCase{"RightColumn",
                          BRect(1232, 0, 1279, 799),
                          {0, 48, 0, 0},
                          B_DESKBAR_RIGHT_TOP},
                PanelCase{"BottomBarWithoutStrut", BRect(0, 770, 1279, 799), {}, B_DESKBAR_BOTTOM}),
        [](const testing::TestParamInfo<PanelCase>& info) { return info.param.name; });

// Each pair puts the dock that must win second, so simply taking the first of the list would fail
// all three comparisons.
TEST(PanelChoiceTest, PrefersStrutThenMonitorThenTop)
{
	BRect frame;
	deskbar_location location;
	// It lies at the top edge, so it would beat the bottom bar if position counted before the
	// strut.
	DockInfo noStrut = Dock(BRect(0, 0, 1279, 23), {});
	DockInfo bottom = Dock(BRect(0, 776, 1279, 799), {0, 0, 0, 24});
	DockInfo top = Dock(BRect(0, 0, 1279, 29), {0, 0, 30, 0});
	// Starts one column right of kMonitor's last one. It has a strut and sits at the top, so the
	// monitor is the one criterion that can rule it out.
	DockInfo elsewhere = Dock(BRect(1280, 0, 2559, 23), {0, 0, 24, 0});

	ASSERT_TRUE(ChoosePanel(kMonitor, {noStrut, bottom}, &frame, &location));
	EXPECT_EQ(location, B_DESKBAR_BOTTOM);
	ASSERT_TRUE(ChoosePanel(kMonitor, {bottom, top}, &frame, &location));
	EXPECT_EQ(frame, top.frame);
	ASSERT_TRUE(ChoosePanel(kMonitor, {elsewhere, bottom}, &frame, &location));
	EXPECT_EQ(frame, bottom.frame);
	EXPECT_FALSE(ChoosePanel(kMonitor, {}, &frame, &location));
}

// When found is false, the test ignores frame and location, and the cases fill them with arbitrary
// values.
struct WorkAreaCase {
	const char* name;
	BRect workArea;
	bool found;
	BRect frame;
	deskbar_location location;
};

void PrintTo(const WorkAreaCase& c, std::ostream* os)
{
	*os << c.name;
}

class WorkAreaTest : public testing::TestWithParam<WorkAreaCase> {};

TEST_P(WorkAreaTest, ReservedEdgeBecomesThePanel)
{
	const WorkAreaCase& c = GetParam();
	BRect frame;
	// No case expects this corner, so a call that reports success without setting the location is
	// caught.
	deskbar_location location = B_DESKBAR_RIGHT_BOTTOM;
	ASSERT_EQ(PanelFromWorkArea(kMonitor, c.workArea, &frame, &location), c.found);
	if (c.found) {
		EXPECT_EQ(frame, c.frame);
		EXPECT_EQ(location, c.location);
	}
}

// The panel is the strip between the monitor's edge and the work area. WidestOfTwo leaves 24 rows
// at the top and 799 - 751 = 48 at the bottom, so the bottom strip wins with rows 752 to 799. An
// area that reaches past the monitor reserves nothing on it, and one that takes away 500 of 800
// rows is refused as too large for a panel.
INSTANTIATE_TEST_SUITE_P(Areas, WorkAreaTest,
                         testing::Values(WorkAreaCase{"TopBar", BRect(0, 27, 1279, 799), true,
                                                      BRect(0, 0, 1279, 26), B_DESKBAR_TOP},
                                         WorkAreaCase{"BottomBar", BRect(0, 0, 1279, 759), true,
                                                      BRect(0, 760, 1279, 799), B_DESKBAR_BOTTOM},
                                         WorkAreaCase{"LeftDock", BRect(64, 0, 1279, 799), true,
                                                      BRect(0, 0, 63, 799), B_DESKBAR_LEFT_TOP},
                                         WorkAreaCase{"WidestOfTwo", BRect(0, 24, 1279, 751), true,
                                                      BRect(0, 752, 1279, 799), B_DESKBAR_BOTTOM},
                                         WorkAreaCase{"NothingReserved", BRect(0, 0, 1279, 799),
                                                      false, BRect(), B_DESKBAR_TOP},
                                         WorkAreaCase{"WiderThanTheMonitor", BRect(0, 0, 2559, 799),
                                                      false, BRect(), B_DESKBAR_TOP},
                                         WorkAreaCase{"MostOfTheMonitor", BRect(0, 500, 1279, 799),
                                                      false, BRect(), B_DESKBAR_TOP}),
                         [](const testing::TestParamInfo<WorkAreaCase>& info) {
	                         return info.param.name;
                         });

// One call of MonitorWorkArea: the docks' struts and the window manager's area are separate
// inputs, and a case may leave either one out.
struct MonitorAreaCase {
	const char* name;
	BRect monitor;
	std::vector<DockInfo> docks;
	BRect workArea; // the window manager's; invalid when it publishes none
	BRect expected;
};

void PrintTo(const MonitorAreaCase& c, std::ostream* os)
{
	*os << c.name;
}

class MonitorWorkAreaTest : public testing::TestWithParam<MonitorAreaCase> {};

TEST_P(MonitorWorkAreaTest, StrutsAndTheManagersAreaCutTheMonitor)
{
	const MonitorAreaCase& c = GetParam();
	// Struts count from the root's edges, not the monitor's, so the function needs both
	// rectangles.
	const BRect root(0, 0, 2559, 799); // two monitors side by side
	EXPECT_EQ(MonitorWorkArea(c.monitor, root, c.docks, c.workArea), c.expected);
}

// The two halves of the root: kRight begins at the column after kLeft's last, so no pixel belongs
// to both.
const BRect kLeft(0, 0, 1279, 799), kRight(1280, 0, 2559, 799);

// A bottom strut of 30 leaves 800 - 30 = 770 rows, the last being 769. A right strut of 60 covers
// columns 2500 to 2559, so kRight ends at 2499 while kLeft stays whole. The manager's area is
// clipped to the monitor, but one that does not meet the monitor at all is ignored instead of
// leaving an empty result.
INSTANTIATE_TEST_SUITE_P(
        Areas, MonitorWorkAreaTest,
        testing::Values(
                MonitorAreaCase{"BottomBar", kLeft, {Dock(BRect(0, 770, 1279, 799), {0, 0, 0, 30})},
                                BRect(), BRect(0, 0, 1279, 769)},
                MonitorAreaCase{"TopAndBottom",
                                kLeft,
                                {Dock(BRect(0, 0, 1279, 23), {0, 0, 24, 0}),
                                 Dock(BRect(0, 770, 1279, 799), {0, 0, 0, 30})},
                                BRect(),
                                BRect(0, 24, 1279, 769)},
                // A strut at the root's right edge lies on the other monitor.
                MonitorAreaCase{"OtherMonitorsStrut", kLeft,
                                {Dock(BRect(2500, 0, 2559, 799), {0, 60, 0, 0})}, BRect(), kLeft},
                MonitorAreaCase{"OwnRightStrut", kRight,
                                {Dock(BRect(2500, 0, 2559, 799), {0, 60, 0, 0})}, BRect(),
                                BRect(1280, 0, 2499, 799)},
                MonitorAreaCase{"NoDockButTheManagersArea", kLeft, {}, BRect(0, 30, 2559, 799),
                                BRect(0, 30, 1279, 799)},
                MonitorAreaCase{"ManagersAreaElsewhere", kLeft, {}, BRect(1280, 0, 2559, 799),
                                kLeft}),
        [](const testing::TestParamInfo<MonitorAreaCase>& info) { return info.param.name; });

} // namespace
} // namespace kit
