// Raw notice images: what is refused (sizes that lie, unsupported sample
// layouts), rows with padding, alpha and its absence, and the shrink of a
// large image.
#include <gtest/gtest.h>

#include <vector>

#include "ImageData.h"

using notifyd::RawImage;

namespace {

// Feeds hand-built pixel buffers to BitmapFromRawImage and checks which are refused with a null
// pointer and what the accepted ones look like as bitmaps. Image fills in the description and only
// refers to the caller's bytes, so the vector must outlive the RawImage. The tests cover sizes and
// layouts that do not fit the data, then padding and alpha pixel by pixel, and last the reduction
// of a large image.
RawImage Image(int32 width, int32 height, int32 rowstride, bool alpha, const std::vector<uint8_t>& data,
               int32 bits = 8, int32 channels = -1)
{
	RawImage image;
	image.width = width;
	image.height = height;
	image.rowstride = rowstride;
	image.hasAlpha = alpha;
	image.bitsPerSample = bits;
	image.channels = channels >= 0 ? channels : (alpha ? 4 : 3);
	image.data = std::span<const uint8_t>(data.data(), data.size());
	return image;
}

TEST(RawImageChecks, RefusesWhatDoesNotAddUp)
{
	// All rows of the table share these 64 bytes, so a row is refused for what it claims about
	// them. For instance, four RGB pixels need 12 bytes, so a rowstride of 11 is too short.
	const std::vector<uint8_t> bytes(64, 0x80);
	struct Case {
		const char* what;
		RawImage image;
	} refused[] = {
	        {"zero width", Image(0, 2, 12, false, bytes)},
	        {"negative height", Image(2, -1, 8, true, bytes)},
	        {"too few bytes", Image(4, 5, 16, true, bytes)}, // needs 80
	        {"rowstride shorter than a row", Image(4, 2, 11, false, bytes)},
	        {"negative rowstride", Image(1, 1, -4, true, bytes)},
	        {"16 bits per sample", Image(2, 2, 16, true, bytes, 16)},
	        {"alpha with three channels", Image(2, 2, 8, true, bytes, 8, 3)},
	        {"no alpha with four channels", Image(2, 2, 8, false, bytes, 8, 4)},
	        {"one channel", Image(2, 2, 2, false, bytes, 8, 1)},
	        {"side over the limit", Image(notifyd::kMaxImageEdge + 1, 1, 0x7fffffff, false, bytes)},
	        {"sizes whose product overflows 32 bits", Image(16384, 16384, 65536, true, bytes)},
	};
	for (const Case& c : refused) {
		// Names the failing row in the output, as the assertion is the same for all of them.
		SCOPED_TRACE(c.what);
		EXPECT_EQ(notifyd::BitmapFromRawImage(c.image), nullptr);
	}
	// Exactly enough: the last row without its padding.
	EXPECT_NE(notifyd::BitmapFromRawImage(Image(4, 4, 16, true, std::vector<uint8_t>(64))), nullptr);
	// The first row takes its full 12 bytes and the last only its 3 * 3 pixel bytes, so 21 are
	// enough and 20 are one short. The temporary vector lives until the end of the statement,
	// which covers the call.
	EXPECT_NE(notifyd::BitmapFromRawImage(Image(3, 2, 12, false, std::vector<uint8_t>(21))), nullptr);
	EXPECT_EQ(notifyd::BitmapFromRawImage(Image(3, 2, 12, false, std::vector<uint8_t>(20))), nullptr);
}

TEST(RawImageChecks, PaddedRowsWithAndWithoutAlpha)
{
	// Two pixels a row, rows padded to 8 bytes; RGB: red, green / blue, white.
	const std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 77, 77, //
	                                  0, 0, 255, 255, 255, 255};
	// The second row starts at byte 8. A reader that ignored the rowstride would start it at byte
	// 6 and take the 77s of the padding for colour.
	std::unique_ptr<BBitmap> opaque = notifyd::BitmapFromRawImage(Image(2, 2, 8, false, rgb));
	ASSERT_NE(opaque, nullptr);
	EXPECT_EQ(opaque->ColorSpace(), B_RGBA32);
	const rgb_color expected[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255},
	                               {255, 255, 255, 255}};
	for (int i = 0; i < 4; i++) {
		SCOPED_TRACE(i);
		// Walks the pixels row by row: i = 2 is column 0 of row 1, the blue one.
		const rgb_color c = opaque->PixelAt(i % 2, i / 2);
		EXPECT_EQ(c.red, expected[i].red);
		EXPECT_EQ(c.green, expected[i].green);
		EXPECT_EQ(c.blue, expected[i].blue);
		// The source has no alpha, so its pixels must come out fully opaque.
		EXPECT_EQ(c.alpha, 255);
	}

	const std::vector<uint8_t> rgba = {10, 20, 30, 0, 40, 50, 60, 128};
	std::unique_ptr<BBitmap> translucent = notifyd::BitmapFromRawImage(Image(2, 1, 8, true, rgba));
	ASSERT_NE(translucent, nullptr);
	EXPECT_EQ(translucent->PixelAt(0, 0).alpha, 0);
	const rgb_color half = translucent->PixelAt(1, 0);
	// The colours are not multiplied by alpha: at 128 of 255, a premultiplied red would be about
	// 20 instead of 40.
	EXPECT_EQ(half.red, 40);
	EXPECT_EQ(half.blue, 60);
	EXPECT_EQ(half.alpha, 128);
}

TEST(RawImageChecks, LargeImagesShrinkToTheIconLimitKeepingTheirShape)
{
	const int32 width = 1024, height = 512;
	// The vector starts out zeroed, so the pixels the loop skips stay transparent. The cast makes
	// the product a size_t before it can grow past an int32.
	std::vector<uint8_t> data(size_t(width) * height * 4);
	// Left half opaque red, right half fully transparent.
	for (int32 y = 0; y < height; y++) {
		for (int32 x = 0; x < width / 2; x++) {
			uint8_t* p = &data[(size_t(y) * width + x) * 4];
			p[0] = 255;
			p[3] = 255;
		}
	}
	std::unique_ptr<BBitmap> bitmap =
	        notifyd::BitmapFromRawImage(Image(width, height, width * 4, true, data));
	ASSERT_NE(bitmap, nullptr);
	// BRect includes its right and bottom edges, hence the - 1. The height is half the width, as
	// in the 1024 by 512 source.
	EXPECT_EQ(bitmap->Bounds(), BRect(0, 0, notifyd::kMaxIconEdge - 1, notifyd::kMaxIconEdge / 2 - 1));
	// The samples lie at the far left and right, away from the middle where scaling may mix the
	// two halves.
	EXPECT_EQ(bitmap->PixelAt(0, 0).red, 255);
	EXPECT_EQ(bitmap->PixelAt(0, 0).alpha, 255);
	EXPECT_EQ(bitmap->PixelAt(notifyd::kMaxIconEdge - 1, 0).alpha, 0);
}

} // namespace
