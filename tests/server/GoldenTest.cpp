// The whole window with three notices (information, error, progress) on the
// headless display, compared with a reference picture. Pixels must match
// exactly except inside the boxes of text, where antialiasing may differ a
// little from one font rasteriser to the next.
//
// BELLWETHER_UPDATE_GOLDEN=1 writes the picture this build makes as the new
// reference (look at it before committing it).
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <Bitmap.h>
#include <Font.h>

#include "InfoView.h"
#include "InfoWindow.h"
#include "ServerHarness.h"

using namespace Bellwether;
using bwtest::Notice;

namespace {

// Draws a window of known notices and checks its pixels against a stored PNG. The test sends the
// notices through the harness, lets the layout settle and collects the text boxes under the window
// lock. FromBitmap and Load bring the drawn window and the reference into the same Picture form,
// so pixels compare as plain integers. Outside the boxes they must be equal; inside, the average
// difference and the number of large ones are limited. With the update variable set, Save writes
// the drawn picture and the test skips the comparison.
const std::string kGolden = std::string(BELLWETHER_GOLDEN_DIR) + "/three-notices.png";

struct Picture {
	int width = 0;
	int height = 0;
	std::vector<uint32> pixels; // 0xRRGGBB
	// Rows lie one after another, so in a picture 300 wide the pixel (5, 2) is at index 605. The
	// caller must keep x and y inside the picture.
	uint32 At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Picture FromBitmap(const BBitmap& bitmap)
{
	Picture picture;
	// A BRect includes its right and bottom edges: bounds from 0 to 299 have an integer width of
	// 299 but hold 300 pixels.
	picture.width = bitmap.Bounds().IntegerWidth() + 1;
	picture.height = bitmap.Bounds().IntegerHeight() + 1;
	for (int y = 0; y < picture.height; y++) {
		for (int x = 0; x < picture.width; x++) {
			rgb_color c = bitmap.PixelAt(x, y);
			picture.pixels.push_back((uint32(c.red) << 16) | (uint32(c.green) << 8) | c.blue);
		}
	}
	return picture;
}

bool Load(const std::string& path, Picture* picture)
{
	cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
	if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
		cairo_surface_destroy(surface);
		return false;
	}
	cairo_surface_flush(surface);
	picture->width = cairo_image_surface_get_width(surface);
	picture->height = cairo_image_surface_get_height(surface);
	const int stride = cairo_image_surface_get_stride(surface);
	const unsigned char* data = cairo_image_surface_get_data(surface);
	picture->pixels.clear();
	for (int y = 0; y < picture->height; y++) {
		for (int x = 0; x < picture->width; x++) {
			uint32 value;
			// The pixel is read as one 32-bit word in host byte order. Masking off the top byte
			// turns 0xff102030 into 0x102030, the form FromBitmap makes. Rows are found by the
			// stride, which may be larger than width * 4.
			memcpy(&value, data + y * stride + x * 4, 4);
			picture->pixels.push_back(value & 0xffffff);
		}
	}
	cairo_surface_destroy(surface);
	return true;
}

void Save(const Picture& picture, const std::string& path)
{
	cairo_surface_t* surface =
	        cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width, picture.height);
	cairo_surface_flush(surface);
	unsigned char* data = cairo_image_surface_get_data(surface);
	const int stride = cairo_image_surface_get_stride(surface);
	for (int y = 0; y < picture.height; y++)
		for (int x = 0; x < picture.width; x++)
			memcpy(data + y * stride + x * 4, &picture.pixels[y * picture.width + x], 4);
	// Cairo has to be told that the pixels were changed directly before it uses the surface again,
	// here to write the PNG.
	cairo_surface_mark_dirty(surface);
	cairo_surface_write_to_png(surface, path.c_str());
	cairo_surface_destroy(surface);
}

int Channel(uint32 value, int shift)
{
	return static_cast<int>((value >> shift) & 0xff);
}

TEST(ServerGolden, WindowWithThreeNotices)
{
	bwtest::ServerHarness server;
	BMessage information = Notice("New e-mail", "From Ada: the engine runs.", "Mail");
	information.AddInt8(kTypeField, Information);
	BMessage error = Notice("Backup failed", "The disk is full.", "Backup");
	error.AddInt8(kTypeField, Error);
	BMessage progress = Notice("debian.iso", "Downloading", "Downloads");
	progress.AddInt8(kTypeField, Progress);
	progress.AddFloat(kProgressField, 0.6f);
	for (const BMessage& m : {information, error, progress})
		server.SendToApp(m);
	server.Settle();

	// The boxes where text is drawn, in window coordinates.
	std::vector<BRect> textBoxes;
	server.Locked([&] {
		InfoWindow* window = server.Window();
		font_height title;
		BFont bold(be_bold_font);
		bold.SetSize(14);
		bold.GetHeight(&title);
		textBoxes.push_back(BRect(0, 0, 120, title.ascent + title.descent + 2));
		for (int32 i = 0; i < window->CountInfoViews(); i++) {
			InfoView* view = window->InfoViewAt(i);
			const BPoint origin = view->Frame().LeftTop();
			for (const line_struct* line : view->Lines()) {
				font_height h;
				line->font.GetHeight(&h);
				const float width = line->font.StringWidth(line->text.String());
				// location.y is taken as the baseline: with origin.y 0, a baseline at 30, ascent
				// 11 and descent 3, the box runs from 17 to 35, margins of 2 included.
				textBoxes.push_back(BRect(origin.x + line->location.x - 2,
				                          origin.y + line->location.y - h.ascent - 2,
				                          origin.x + line->location.x + width + 2,
				                          origin.y + line->location.y + h.descent + 2));
			}
			if (view->Type() == Progress) {
				const float bottom = origin.y + view->Bounds().Height() - 3;
				textBoxes.push_back(BRect(origin.x + 120, bottom - 16, origin.x + 176, bottom));
			}
		}
	});

	std::unique_ptr<BBitmap> bitmap = server.Pixels();
	ASSERT_NE(bitmap, nullptr);
	Picture actual = FromBitmap(*bitmap);
	if (getenv("BELLWETHER_UPDATE_GOLDEN") != nullptr) {
		Save(actual, kGolden);
		GTEST_SKIP() << "wrote " << kGolden;
	}
	Picture golden;
	ASSERT_TRUE(Load(kGolden, &golden)) << kGolden;
	// The sizes must stop the test when they differ, because the loop below reads the reference at
	// coordinates taken from the actual picture.
	ASSERT_EQ(actual.width, golden.width);
	ASSERT_EQ(actual.height, golden.height);

	auto inText = [&](int x, int y) {
		for (const BRect& box : textBoxes)
			if (x >= box.left && x <= box.right && y >= box.top && y <= box.bottom)
				return true;
		return false;
	};
	int exactMismatches = 0;
	int textPixels = 0;
	long textDifference = 0;
	int largeTextDifferences = 0;
	for (int y = 0; y < actual.height; y++) {
		for (int x = 0; x < actual.width; x++) {
			const uint32 a = actual.At(x, y);
			const uint32 g = golden.At(x, y);
			if (!inText(x, y)) {
				// The counter goes up for every mismatch outside text, but just the first five are
				// printed, so a shifted window does not flood the log.
				if (a != g && exactMismatches++ < 5)
					ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << a
					              << ", the reference has " << g;
				continue;
			}
			textPixels++;
			for (int shift : {0, 8, 16}) {
				const int d = std::abs(Channel(a, shift) - Channel(g, shift));
				textDifference += d;
				if (d > 128)
					largeTextDifferences++;
			}
		}
	}
	EXPECT_EQ(exactMismatches, 0) << "pixels outside text differ";
	// This also keeps the division below from having a zero divisor.
	ASSERT_GT(textPixels, 0);
	EXPECT_LE(static_cast<double>(textDifference) / (textPixels * 3), 6.0);
	// A pixel can add up to three large differences, one for each channel, while the limit counts
	// pixels: 5,000 text pixels allow 100.
	EXPECT_LE(largeTextDifferences, textPixels / 50);
}

} // namespace
