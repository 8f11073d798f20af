// Colours: tints, the panel colour and the system colour map.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "GraphicsDefs.h"
#include "InterfaceDefs.h"

// Checks colour arithmetic against fixed results: tint_color for a list of tints applied to the
// panel colour, then the lookup from a colour to an index of the system map and back. The tint
// cases all start from the panel grey 216, so a change of that colour would change their expected
// values as well. Comparisons are exact except in the loop over the map, which allows for the
// coarser lookup.
struct TintCase {
	float tint;
	rgb_color expected;
};

class TintTest : public testing::TestWithParam<TintCase> {};

TEST_P(TintTest, MovesInAStraightLineBetweenWhiteAndBlack)
{
	rgb_color base = ui_color(B_PANEL_BACKGROUND_COLOR);
	rgb_color tinted = tint_color(base, GetParam().tint);
	EXPECT_EQ(tinted, GetParam().expected)
	        << int(tinted.red) << "," << int(tinted.green) << "," << int(tinted.blue);
}

// A tint of 0 is white, 1 leaves the colour alone and 2 is black. At 0.5 the channel is 216 + 39 /
// 2 = 235.5, rounded to 236.
INSTANTIATE_TEST_SUITE_P(NamedTints, TintTest,
                         testing::Values(TintCase{B_LIGHTEN_MAX_TINT, {255, 255, 255, 255}},
                                         TintCase{B_NO_TINT, {216, 216, 216, 255}},
                                         TintCase{B_DARKEN_MAX_TINT, {0, 0, 0, 255}},
                                         TintCase{B_DARKEN_2_TINT,
                                                  {152, 152, 152, 255}},       // 216 x 0.705
                                         TintCase{0.5f, {236, 236, 236, 255}}, // halfway to white
                                         TintCase{3.0f, {0, 0, 0, 255}},       // held at black
                                         TintCase{-1.0f, {255, 255, 255, 255}}),
                         [](const testing::TestParamInfo<TintCase>& info) {
	                         // Adding 1000 keeps the number from going negative, since a minus
	                         // sign is not allowed in a test name: -1.0 gives tint_0 and 0.5 gives
	                         // tint_1500.
	                         return "tint_" +
	                                std::to_string(static_cast<int>(info.param.tint * 1000 + 1000));
                         }); // held at white

TEST(ColorTest, TintKeepsAlphaAndThePanelIsLightGrey)
{
	EXPECT_EQ(ui_color(B_PANEL_BACKGROUND_COLOR), make_color(216, 216, 216));
	// 1.5 is halfway to black, so the colour channels are halved and the alpha of 7 stays.
	EXPECT_EQ(tint_color(make_color(100, 50, 0, 7), 1.5f), make_color(50, 25, 0, 7));
}

TEST(ColorTest, TheSystemColourMapRoundTripsItsEntries)
{
	const color_map* map = system_colors();
	ASSERT_NE(map, nullptr);
	EXPECT_EQ(map->color_list[0], make_color(0, 0, 0));
	EXPECT_EQ(map->color_list[31], make_color(255, 255, 255));
	EXPECT_EQ(map->color_list[B_TRANSPARENT_MAGIC_CMAP8], B_TRANSPARENT_COLOR);
	// Every opaque entry maps back to itself or to an entry within the
	// 15-bit lookup's precision (8 per channel).
	for (int i = 0; i < 255; i++) {
		rgb_color c = map->color_list[i];
		rgb_color back = map->color_list[index_for_color(c)];
		// Five bits a channel drop the low three, so the sum over three channels may reach 3 x 8 =
		// 24.
		EXPECT_LE(std::abs(back.red - c.red) + std::abs(back.green - c.green) +
		                  std::abs(back.blue - c.blue),
		          24)
		        << "entry " << i;
	}
	// With alpha 0 the colour bytes do not matter: the result is the transparent index.
	EXPECT_EQ(index_for_color(make_color(1, 2, 3, 0)), B_TRANSPARENT_MAGIC_CMAP8);
	EXPECT_EQ(map->color_list[index_for_color(255, 0, 0)], make_color(255, 0, 0));
}
