// rescale_bitmap's nearest-neighbour sampling in every colour space the
// notices meet, and ReadNodeIcon's copy of the file manager's icon.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include <Bitmap.h>
#include <Entry.h>
#include <Node.h>
#include <TrackerIcon.h>

#include "TestEnvironment.h"
#include "icon_utilities.h"

namespace {

using Bitmap = std::unique_ptr<BBitmap>;

// A bitmap whose every pixel is distinct: bytes from the position, and for
// 32-bit spaces an alpha that changes too.
Bitmap Pattern(int32 width, int32 height, color_space space)
{
	Bitmap bitmap(new BBitmap(BRect(0, 0, width - 1, height - 1), space));
	const int32 bpp = kit::BytesPerPixel(space);
	uint8* bits = static_cast<uint8*>(bitmap->Bits());
	for (int32 y = 0; y < height; y++) {
		for (int32 x = 0; x < width; x++) {
			uint8* pixel = bits + y * bitmap->BytesPerRow() + x * bpp;
			for (int32 c = 0; c < bpp; c++)
				pixel[c] = uint8(x * 7 + y * 13 + c * 50);
		}
	}
	return bitmap;
}

const uint8* PixelBytes(const BBitmap& bitmap, int32 x, int32 y)
{
	return static_cast<const uint8*>(bitmap.Bits()) + y * bitmap.BytesPerRow() +
	       x * kit::BytesPerPixel(bitmap.ColorSpace());
}

struct RescaleCase {
	const char* name;
	int32 sourceWidth, sourceHeight;
	color_space space;
	int32 width, height; // asked for
	int32 resultWidth, resultHeight;
	// Target pixel (x, y) is source pixel (x * sx / dx, y * sy / dy).
	int32 sx, dx, sy, dy;
};

class Rescale : public testing::TestWithParam<RescaleCase> {};

TEST_P(Rescale, SamplesNearestPixels)
{
	const RescaleCase& test = GetParam();
	Bitmap source = Pattern(test.sourceWidth, test.sourceHeight, test.space);
	Bitmap result(rescale_bitmap(source.get(), test.width, test.height));
	ASSERT_NE(result, nullptr);
	ASSERT_TRUE(result->IsValid());
	EXPECT_EQ(result->ColorSpace(), test.space);
	ASSERT_EQ(result->Bounds(), BRect(0, 0, test.resultWidth - 1, test.resultHeight - 1));
	const int32 bpp = kit::BytesPerPixel(test.space);
	for (int32 y = 0; y < test.resultHeight; y++) {
		for (int32 x = 0; x < test.resultWidth; x++) {
			int32 fromX = x * test.sx / test.dx, fromY = y * test.sy / test.dy;
			ASSERT_EQ(memcmp(PixelBytes(*result, x, y), PixelBytes(*source, fromX, fromY), bpp), 0)
			        << "target " << x << "," << y << " source " << fromX << "," << fromY;
		}
	}
	// The source is left as it was.
	EXPECT_TRUE(source->IsValid());
}

INSTANTIATE_TEST_SUITE_P(
        IconUtilities, Rescale,
        testing::Values(
                // Halving takes the top-left pixel of each 2 × 2 block.
                RescaleCase{"Half", 32, 32, B_RGBA32, 16, -1, 16, 16, 2, 1, 2, 1},
                // Last row 15 × 31/47 = 9: 16 × 10, rows sampled every 3.2 pixels.
                RescaleCase{"AspectRatio", 48, 32, B_RGBA32, 16, -1, 16, 10, 3, 1, 16, 5},
                RescaleCase{"Double", 16, 16, B_RGBA32, 32, 32, 32, 32, 1, 2, 1, 2},
                // Palette indices are copied as they are.
                RescaleCase{"Palette", 32, 32, B_CMAP8, 16, -1, 16, 16, 2, 1, 2, 1},
                RescaleCase{"NoAlpha", 32, 16, B_RGB32, 8, 4, 8, 4, 4, 1, 4, 1},
                RescaleCase{"Identity", 20, 12, B_RGBA32, 20, 12, 20, 12, 1, 1, 1, 1},
                // Narrow 8-bit sources have rows padded past their pixels: one and
                // two pixels wide (rows of 4 bytes).
                RescaleCase{"OnePixelWide", 1, 3, B_CMAP8, 2, -1, 2, 6, 1, 2, 1, 2},
                RescaleCase{"TwoPixelsWide", 2, 2, B_CMAP8, 4, 4, 4, 4, 1, 2, 1, 2},
                RescaleCase{"NarrowShrink", 3, 9, B_CMAP8, 1, 3, 1, 3, 3, 1, 3, 1}),
        [](const testing::TestParamInfo<RescaleCase>& info) { return info.param.name; });

TEST(IconUtilities, RescaleKeepsAlphaAndIdentityIsACopy)
{
	Bitmap source = Pattern(16, 16, B_RGBA32);
	Bitmap same(rescale_bitmap(source.get(), 16, -1));
	ASSERT_NE(same, nullptr);
	EXPECT_NE(same.get(), source.get());
	ASSERT_EQ(same->Bounds(), source->Bounds());
	for (int32 y = 0; y < 16; y++)
		EXPECT_EQ(memcmp(PixelBytes(*same, 0, y), PixelBytes(*source, 0, y), 16 * 4), 0);
	// The pattern's alpha bytes vary; they come through unchanged.
	EXPECT_NE(PixelBytes(*same, 1, 0)[3], PixelBytes(*same, 2, 0)[3]);
}

TEST(IconUtilities, RescaleOfNothing)
{
	EXPECT_EQ(rescale_bitmap(NULL, 16, -1), nullptr);
	BBitmap invalid(BRect(0, 0, -1, -1), B_RGBA32);
	ASSERT_FALSE(invalid.IsValid());
	EXPECT_EQ(rescale_bitmap(&invalid, 16, -1), nullptr);
	// A size of 0 gives an empty, invalid bitmap that the caller owns.
	Bitmap source = Pattern(16, 16, B_RGBA32);
	for (int32 width : {0, -5}) {
		Bitmap empty(rescale_bitmap(source.get(), width, -1));
		ASSERT_NE(empty, nullptr);
		EXPECT_FALSE(empty->IsValid());
	}
	// A ratio that would make an enormous bitmap gives an invalid one.
	Bitmap tall = Pattern(2, 16000, B_CMAP8);
	Bitmap huge(rescale_bitmap(tall.get(), 100000, -1));
	ASSERT_NE(huge, nullptr);
	EXPECT_FALSE(huge->IsValid());
}

TEST(IconUtilities, ReadNodeIconCopiesTheFileManagersIcon)
{
	std::string path = kit::test::PrivateRoot() + "/iconic";
	FILE* file = fopen(path.c_str(), "w");
	ASSERT_NE(file, nullptr);
	fclose(file);
	std::vector<uint8> large(32 * 32, 42);
	BNode(path.c_str())
	        .WriteAttr(KIT_LARGE_ICON_ATTRIBUTE, B_LARGE_ICON_TYPE, 0, large.data(), large.size());

	Bitmap icon(ReadNodeIcon(path.c_str(), 32, true));
	ASSERT_NE(icon, nullptr);
	EXPECT_EQ(icon->ColorSpace(), B_CMAP8);
	EXPECT_EQ(icon->Bounds(), BRect(0, 0, 31, 31));
	EXPECT_EQ(PixelBytes(*icon, 31, 31)[0], 42);
	// Each call gives a bitmap of its own, independent of the library's.
	Bitmap again(ReadNodeIcon(path.c_str(), 32, false));
	ASSERT_NE(again, nullptr);
	EXPECT_NE(again.get(), icon.get());
	BEntry entry(path.c_str());
	EXPECT_NE(Z::Tracker::GetTrackerIcon(entry, 32), again.get());

	EXPECT_EQ(ReadNodeIcon((kit::test::PrivateRoot() + "/missing").c_str(), 32, true), nullptr);
}

} // namespace
