// BBitmap: sizes and padding, validity, copies, and archives, including
// archives that come from outside and are wrong.
#include <gtest/gtest.h>

#include <string>

#include <cstring>
#include <functional>

#include "Bitmap.h"
#include "Message.h"

namespace {

// These tests build bitmaps in memory, fill them with known bytes and compare what comes back
// after archiving, copying or reading single pixels. The round trip is run once for each
// SpaceCase, and its pattern i * 7 + 3 makes row starts differ (with 20-byte rows, row 0 starts
// with 3 and row 1 with 143), so a shifted or swapped row shows up. The failure cases start from a
// good archive, let a small function damage one field and expect no usable bitmap. Bounds are
// inclusive throughout: a right edge of 4 means 5 columns.
void FillPattern(BBitmap* bitmap)
{
	uint8* bits = static_cast<uint8*>(bitmap->Bits());
	for (int32 i = 0; i < bitmap->BitsLength(); i++)
		bits[i] = static_cast<uint8>(i * 7 + 3);
}

} // namespace

// One colour space and width, with the row length expected after rounding up to a multiple of 4
// bytes: 5 one-byte pixels take 8 bytes, 16 take exactly 16.
struct SpaceCase {
	color_space space;
	int32 width;
	int32 bytesPerRow;
};

// The index is the position in the Values list below, so a reordered list needs the names
// reordered too. Two cases past the fifth would both be called "other", and gtest refuses
// duplicate test names.
std::string SpaceName(size_t index)
{
	const char* names[] = {"rgba32", "rgb32", "cmap8_padded", "cmap8", "gray8"};
	return index < 5 ? names[index] : "other";
}

class BitmapSpaceTest : public testing::TestWithParam<SpaceCase> {};

TEST_P(BitmapSpaceTest, RowsArePaddedAndArchivesRoundTrip)
{
	const SpaceCase& c = GetParam();
	// The bottom edge 4 gives five rows, which is where the factor 5 in the length and the loop
	// over y below come from.
	BBitmap bitmap(BRect(0, 0, c.width - 1, 4), c.space);
	ASSERT_TRUE(bitmap.IsValid());
	EXPECT_EQ(bitmap.InitCheck(), B_OK);
	EXPECT_EQ(bitmap.ColorSpace(), c.space);
	EXPECT_EQ(bitmap.BytesPerRow(), c.bytesPerRow);
	EXPECT_EQ(bitmap.BitsLength(), c.bytesPerRow * 5);
	FillPattern(&bitmap);

	BMessage archive;
	ASSERT_EQ(bitmap.Archive(&archive), B_OK);
	// The archive travels inside another message, as a notice's "icon" does.
	BMessage notice('bwAM');
	notice.AddMessage("icon", &archive);
	std::string flat;
	ASSERT_EQ(notice.Flatten(&flat), B_OK);
	BMessage received;
	ASSERT_EQ(received.Unflatten(flat.data(), static_cast<ssize_t>(flat.size())), B_OK);
	BMessage icon;
	ASSERT_EQ(received.FindMessage("icon", &icon), B_OK);
	BBitmap copy(&icon);
	ASSERT_TRUE(copy.IsValid());
	EXPECT_EQ(copy.Bounds(), bitmap.Bounds());
	EXPECT_EQ(copy.ColorSpace(), c.space);
	// This must be an ASSERT: the comparison below steps through both buffers with c.bytesPerRow,
	// and a shorter copy would be read past its end.
	ASSERT_EQ(copy.BitsLength(), bitmap.BitsLength());
	// For 5 pixels of B_CMAP8 this compares 5 of the 8 bytes in a row.
	int32 pixelBytes = c.width * kit::BytesPerPixel(c.space); // padding need not travel
	for (int32 y = 0; y < 5; y++) {
		EXPECT_EQ(memcmp(static_cast<uint8*>(copy.Bits()) + y * c.bytesPerRow,
		                 static_cast<uint8*>(bitmap.Bits()) + y * c.bytesPerRow, pixelBytes),
		          0)
		        << "row " << y;
	}

	BBitmap duplicate(bitmap);
	ASSERT_TRUE(duplicate.IsValid());
	// Different addresses show that the copy has its own buffer. The comparison after it covers
	// the padding as well, unlike the one for the archive.
	EXPECT_NE(duplicate.Bits(), bitmap.Bits());
	EXPECT_EQ(memcmp(duplicate.Bits(), bitmap.Bits(), bitmap.BitsLength()), 0);
}

INSTANTIATE_TEST_SUITE_P(Spaces, BitmapSpaceTest,
                         testing::Values(SpaceCase{B_RGBA32, 5, 20}, SpaceCase{B_RGB32, 3, 12},
                                         SpaceCase{B_CMAP8, 5, 8}, SpaceCase{B_CMAP8, 16, 16},
                                         SpaceCase{B_GRAY8, 1, 4}),
                         [](const testing::TestParamInfo<SpaceCase>& info) {
	                         return SpaceName(info.index);
                         });

TEST(BitmapTest, EmptyOrOversizedBoundsGiveAnInvalidBitmap)
{
	// The maximum dimension used as a right edge is one pixel too wide, because edges are
	// inclusive. The last case is 8001 x 8001 pixels, or 256,064,004 bytes at 4 bytes a pixel.
	for (BRect bounds : {BRect(), BRect(0, 0, -1, 10), BRect(0, 0, 10, -5),
	                     BRect(0, 0, B_BITMAP_MAX_DIMENSION, 0), BRect(0, 0, 8000, 8000)}) {
		BBitmap bitmap(bounds, B_RGBA32);
		EXPECT_FALSE(bitmap.IsValid());
		EXPECT_EQ(bitmap.Bits(), nullptr);
		EXPECT_EQ(bitmap.BitsLength(), 0);
		// An invalid bitmap can still be copied, and the copy is invalid too; archiving it has to
		// report an error.
		BBitmap copy(bitmap);
		EXPECT_FALSE(copy.IsValid());
		BMessage archive;
		EXPECT_NE(bitmap.Archive(&archive), B_OK);
	}
	// Good bounds do not help when the colour space is unknown.
	BBitmap unknown(BRect(0, 0, 3, 3), static_cast<color_space>(0x7777));
	EXPECT_FALSE(unknown.IsValid());
}

TEST(BitmapTest, PixelAtReadsEachSpace)
{
	BBitmap rgba(BRect(0, 0, 1, 0), B_RGBA32);
	// Bytes lie in the order blue, green, red, alpha, while make_color takes red first: 1, 2, 3, 4
	// is read back as (3, 2, 1, 4).
	uint8 pixel[8] = {1, 2, 3, 4, 5, 6, 7, 8};
	rgba.SetBits(pixel, 8, 0, B_RGBA32);
	EXPECT_EQ(rgba.PixelAt(0, 0), make_color(3, 2, 1, 4));
	EXPECT_EQ(rgba.PixelAt(1, 0), make_color(7, 6, 5, 8));
	// Column 2 is outside a bitmap two pixels wide, and reading there gives transparent black.
	EXPECT_EQ(rgba.PixelAt(2, 0), make_color(0, 0, 0, 0));
	BBitmap cmap(BRect(0, 0, 0, 0), B_CMAP8);
	// The stored byte is an index into the system colour map, so PixelAt has to look the colour up
	// again.
	static_cast<uint8*>(cmap.Bits())[0] = index_for_color(0, 0, 255);
	EXPECT_EQ(cmap.PixelAt(0, 0), make_color(0, 0, 255));
}

// The function changes a valid archive in place; the name becomes the test's name, so it may hold
// only letters, digits and underscores and must be unique.
struct BadArchiveCase {
	const char* name;
	std::function<void(BMessage*)> spoil;
};

class BadArchiveTest : public testing::TestWithParam<BadArchiveCase> {};

TEST_P(BadArchiveTest, GivesAnInvalidBitmap)
{
	// 8 pixels of 4 bytes need 32 bytes a row, 256 in all; the damaged values below are wrong
	// measured against these.
	BBitmap good(BRect(0, 0, 7, 7), B_RGBA32);
	BMessage archive;
	ASSERT_EQ(good.Archive(&archive), B_OK);
	GetParam().spoil(&archive);
	BBitmap bitmap(&archive);
	EXPECT_FALSE(bitmap.IsValid());
	// Instantiate must return NULL here, not an object that the caller would have to check with
	// IsValid.
	EXPECT_EQ(BBitmap::Instantiate(&archive), nullptr);
}

// Each case damages a single field, so the rest of the archive cannot be the cause of the refusal.
// Some fields are plausible alone and wrong only together: a frame 16 pixels wide needs 64 bytes a
// row, but the rows and data are still those of 8 pixels.
INSTANTIATE_TEST_SUITE_P(
        Archives, BadArchiveTest,
        testing::Values(
                BadArchiveCase{"no_frame", [](BMessage* m) { m->RemoveName("_frame"); }},
                BadArchiveCase{"no_data", [](BMessage* m) { m->RemoveName("_data"); }},
                BadArchiveCase{"no_space", [](BMessage* m) { m->RemoveName("_cspace"); }},
                BadArchiveCase{"unknown_space",
                               [](BMessage* m) { m->ReplaceInt32("_cspace", 0x1234); }},
                BadArchiveCase{"short_data",
                               [](BMessage* m) {
	                               char data[10] = {};
	                               m->ReplaceData("_data", B_RAW_TYPE, data, sizeof(data));
                               }},
                BadArchiveCase{"rows_too_short",
                               [](BMessage* m) { m->ReplaceInt32("_rowbytes", 4); }},
                BadArchiveCase{"negative_rows",
                               [](BMessage* m) { m->ReplaceInt32("_rowbytes", -32); }},
                BadArchiveCase{
                        "huge_frame",
                        [](BMessage* m) { m->ReplaceRect("_frame", BRect(0, 0, 1e9, 1e9)); }},
                BadArchiveCase{"not_a_number",
                               [](BMessage* m) { m->ReplaceRect("_frame", BRect(0, 0, NAN, 7)); }},
                BadArchiveCase{"empty_frame",
                               [](BMessage* m) { m->ReplaceRect("_frame", BRect()); }},
                BadArchiveCase{"frame_of_other_size",
                               [](BMessage* m) { m->ReplaceRect("_frame", BRect(0, 0, 15, 7)); }}),
        [](const testing::TestParamInfo<BadArchiveCase>& info) {
	        return std::string(info.param.name);
        });

TEST(BitmapTest, ArchivesWithPaddedRowsAreRepacked)
{
	// A sender may pad rows more than this kit does: 3 pixels in 16 bytes.
	BMessage archive;
	archive.AddString("class", "BBitmap");
	archive.AddRect("_frame", BRect(0, 0, 2, 1));
	archive.AddInt32("_cspace", B_RGBA32);
	archive.AddInt32("_rowbytes", 16);
	// Two rows of 16 bytes, each with 12 bytes of pixels and 4 of padding.
	uint8 data[32] = {};
	// Were the rows taken as 12 bytes long, byte 16 would land in pixel (1, 1), and pixel (0, 1)
	// would read 0.
	data[16] = 10; // the blue byte of pixel (0, 1)
	archive.AddData("_data", B_RAW_TYPE, data, sizeof(data));
	BBitmap bitmap(&archive);
	ASSERT_TRUE(bitmap.IsValid());
	EXPECT_EQ(bitmap.BytesPerRow(), 12);
	EXPECT_EQ(bitmap.PixelAt(0, 1).blue, 10);
}
