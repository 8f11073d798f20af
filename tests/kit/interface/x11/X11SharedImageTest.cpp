// X11SharedImage under a private Xvfb: every shape of rectangle that the
// kit presents (whole rows, a few pixels a row, a part of each row, one
// partly off the surface) reaches X with exactly the surface's pixels.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <vector>

#include "X11Fixture.h"
#include "X11SharedImage.h"

namespace kit::test {
namespace {

// The test passes x and y as both source and destination, so a pixel keeps its coordinates from
// surface to pixmap.
struct UploadCase {
	const char* name;
	int32 x, y, width, height; // surface pixels
};

void PrintTo(const UploadCase& c, std::ostream* os)
{
	*os << c.name;
}

// WithParamInterface adds just the parameter. TestWithParam would bring in a second testing::Test
// base beside the one that X11Test provides.
class X11SharedImageTest : public X11Test, public testing::WithParamInterface<UploadCase> {};

TEST_P(X11SharedImageTest, PutsTheSurfacesPixelsWhereAsked)
{
	const UploadCase& c = GetParam();
	constexpr int32 kWidth = 61, kHeight = 40; // an odd width, as panels have
	cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
	ASSERT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
	// Every pixel different: its place in the low bits.
	auto* data = cairo_image_surface_get_data(surface);
	const int stride = cairo_image_surface_get_stride(surface);
	for (int32 y = 0; y < kHeight; y++) {
		for (int32 x = 0; x < kWidth; x++) {
			// Column 20 of row 3 becomes 0x00800314. Both coordinates stay below 256 and so never
			// overlap, and the high bit keeps even pixel 0,0 apart from the zero background.
			const uint32_t pixel = 0x00800000u | (y << 8) | x;
			memcpy(data + y * stride + x * 4, &pixel, 4);
		}
	}
	// Cairo must be told that the pixels were changed without its drawing calls.
	cairo_surface_mark_dirty(surface);

	xcb_connection_t* connection = fConnection->Connection();
	const xcb_pixmap_t pixmap = xcb_generate_id(connection);
	xcb_create_pixmap(connection, fConnection->Screen()->root_depth, pixmap, fConnection->Root(),
	                  kWidth, kHeight);
	const xcb_gcontext_t gc = xcb_generate_id(connection);
	const uint32_t black = 0;
	xcb_create_gc(connection, gc, pixmap, XCB_GC_FOREGROUND, &black);
	const xcb_rectangle_t all{0, 0, kWidth, kHeight};
	// A new pixmap's contents are undefined in X. Filling it with zero makes stray writes outside
	// the rectangle visible.
	xcb_poly_fill_rectangle(connection, pixmap, gc, 1, &all);

	{
		// The scope ends the image's life before the pixmap is read back, with the round trip made
		// while the image still exists.
		X11SharedImage image(*fConnection);
		ASSERT_TRUE(image.Upload(pixmap, surface, c.x, c.y, c.width, c.height, c.x, c.y));
		fConnection->RoundTrip();
	}
	xcb_get_image_reply_t* reply =
	        xcb_get_image_reply(connection,
	                            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0,
	                                          kWidth, kHeight, ~0u),
	                            nullptr);
	ASSERT_NE(reply, nullptr);
	// The loop below reads 61 * 40 * 4 = 9760 bytes, with rows packed at four bytes a pixel.
	ASSERT_GE(xcb_get_image_data_length(reply), kWidth * kHeight * 4);
	const uint8_t* got = xcb_get_image_data(reply);
	int wrong = 0;
	for (int32 y = 0; y < kHeight; y++) {
		for (int32 x = 0; x < kWidth; x++) {
			uint32_t pixel;
			memcpy(&pixel, got + (y * kWidth + x) * 4, 4);
			// For the case partly off the surface, this selects the part that exists: columns 50
			// to 60 of rows 30 to 39.
			const bool inside = x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height;
			const uint32_t expected = inside ? (0x00800000u | (y << 8) | x) : 0;
			// The top byte carries no colour and is masked off. Every mismatch is counted, but
			// just the first five are printed.
			if ((pixel & 0x00ffffff) != expected && wrong++ < 5)
				ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << pixel
				              << " instead of " << expected;
		}
	}
	EXPECT_EQ(wrong, 0);
	// XCB allocates replies with malloc and leaves freeing them to the caller.
	free(reply);
	xcb_free_gc(connection, gc);
	xcb_free_pixmap(connection, pixmap);
	cairo_surface_destroy(surface);
}

// The rectangles touch the limits: 59 + 2 is the full width of 61, and OneRow is the last row.
INSTANTIATE_TEST_SUITE_P(Rectangles, X11SharedImageTest,
                         testing::Values(UploadCase{"WholeRows", 0, 7, 61, 20},
                                         UploadCase{"LeftEdge", 0, 3, 2, 30},
                                         UploadCase{"RightEdge", 59, 3, 2, 30},
                                         UploadCase{"EightPixels", 20, 0, 8, 40},
                                         UploadCase{"PartOfEachRow", 9, 5, 40, 17},
                                         UploadCase{"OneRow", 0, 39, 61, 1},
                                         UploadCase{"PartlyOffTheSurface", 50, 30, 30, 30}),
                         [](const testing::TestParamInfo<UploadCase>& info) {
	                         return info.param.name;
                         });

} // namespace
} // namespace kit::test
