// BDeskbar on the headless display: the virtual panel, and KIT_DESKBAR.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include <cctype>
#include <cstdlib>
#include <string>

#include "Deskbar.h"
#include "DisplayBackend.h"

// Compares the location, frame and work area that BDeskbar reports with fixed rectangles on a
// screen of 1280 x 800 pixels. Without KIT_DESKBAR the panel comes from the display; the other
// tests set the variable first, then make a BDeskbar and ask it. The environment belongs to the
// whole process, so those tests remove the variable again, or later ones would see the wrong
// panel.
TEST(DeskbarTest, TheHeadlessPanelSitsAtTheTopRight)
{
	BDeskbar deskbar;
	EXPECT_EQ(deskbar.Location(), B_DESKBAR_RIGHT_TOP);
	EXPECT_EQ(deskbar.Frame(), BRect(1120, 0, 1279, 59));
}

// A value for KIT_DESKBAR and the panel it must lead to.
struct EnvironmentCase {
	const char* value;
	deskbar_location location;
	BRect frame;
};

class DeskbarEnvironmentTest : public testing::TestWithParam<EnvironmentCase> {};

TEST_P(DeskbarEnvironmentTest, OverridesTheDisplay)
{
	setenv("KIT_DESKBAR", GetParam().value, 1);
	BDeskbar deskbar;
	// EXPECT, not ASSERT: a failure must not leave the test before unsetenv.
	EXPECT_EQ(deskbar.Location(), GetParam().location);
	EXPECT_EQ(deskbar.Frame(), GetParam().frame);
	unsetenv("KIT_DESKBAR");
}

// A bare name gets a standard frame, 24 rows for a bar and 160 x 60 for a corner; four numbers
// after a colon replace it. A value with a bad part is dropped whole: "top:1,2,3" does not even
// keep its "top".
INSTANTIATE_TEST_SUITE_P(
        Values, DeskbarEnvironmentTest,
        testing::Values(
                EnvironmentCase{"top", B_DESKBAR_TOP, BRect(0, 0, 1279, 23)},
                EnvironmentCase{"bottom", B_DESKBAR_BOTTOM, BRect(0, 776, 1279, 799)},
                EnvironmentCase{"left-top", B_DESKBAR_LEFT_TOP, BRect(0, 0, 159, 59)},
                EnvironmentCase{"right-top", B_DESKBAR_RIGHT_TOP, BRect(1120, 0, 1279, 59)},
                EnvironmentCase{"left-bottom", B_DESKBAR_LEFT_BOTTOM, BRect(0, 740, 159, 799)},
                EnvironmentCase{"right-bottom", B_DESKBAR_RIGHT_BOTTOM,
                                BRect(1120, 740, 1279, 799)},
                EnvironmentCase{"bottom:0,770,1279,799", B_DESKBAR_BOTTOM,
                                BRect(0, 770, 1279, 799)},
                EnvironmentCase{"left-top:0,0,99.5,30", B_DESKBAR_LEFT_TOP, BRect(0, 0, 99.5, 30)},
                // Not understood: the display's own panel.
                EnvironmentCase{"middle", B_DESKBAR_RIGHT_TOP, BRect(1120, 0, 1279, 59)},
                EnvironmentCase{"top:1,2,3", B_DESKBAR_RIGHT_TOP, BRect(1120, 0, 1279, 59)},
                EnvironmentCase{"top:5,5,1,1", B_DESKBAR_RIGHT_TOP, BRect(1120, 0, 1279, 59)},
                EnvironmentCase{"top:1,2,3,4x", B_DESKBAR_RIGHT_TOP, BRect(1120, 0, 1279, 59)}),
        [](const testing::TestParamInfo<EnvironmentCase>& info) {
	        std::string name;
	        // Test names allow no colons, commas or dots, so these become underscores, and the
	        // index keeps the results unique: "top:1,2,3" ends as top_1_2_3_9. The cast is needed
	        // because isalnum is undefined for negative char values.
	        for (const char* c = info.param.value; *c; c++)
		        name += isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
	        return name + "_" + std::to_string(info.index);
        });

TEST(DeskbarTest, WorkAreaLeavesOutABarButNotACornerBlock)
{
	// Edges are inclusive, so a bar on rows 0 to 23 leaves the area from row 24, and one starting
	// at row 770 leaves it up to 769.
	const struct {
		const char* value;
		BRect workArea;
	} cases[] = {
	        {"top:0,0,1279,23", BRect(0, 24, 1279, 799)},
	        {"bottom:0,770,1279,799", BRect(0, 0, 1279, 769)},
	        {"right-top", BRect(0, 0, 1279, 799)},
	        {"left-bottom", BRect(0, 0, 1279, 799)},
	        // A bar over the whole screen leaves no room: the screen it is.
	        {"top:0,0,1279,799", BRect(0, 0, 1279, 799)},
	};
	for (const auto& c : cases) {
		setenv("KIT_DESKBAR", c.value, 1);
		EXPECT_EQ(BDeskbar().WorkArea(), c.workArea) << c.value;
	}
	// The variable has to go before the last check, which would otherwise see the full-screen bar
	// from the loop.
	unsetenv("KIT_DESKBAR");
	// The headless display's own panel is a corner block.
	EXPECT_EQ(BDeskbar().WorkArea(), BRect(0, 0, 1279, 799));
}
