/*
 * Draws simple icons from filled rectangles given as fractions of the edge, so one set of numbers
 * serves different sizes. MakeBuiltinIcon starts from a transparent bitmap and paints back to
 * front through Painter, whose later rectangles cover earlier ones.
 */
#include "BuiltinIcons.h"

#include <algorithm>
#include <cstring>

#include "Bitmap.h"

namespace kit {

namespace {

struct Colour {
	uint8 red, green, blue;
};

// Fills the rectangle of fractions (of the edge) with a colour, opaque.
class Painter {
public:
	// Borrows the bitmap, which must outlive the painter and have `size` pixels on each edge.
	Painter(BBitmap* bitmap, int32 size) : fBitmap(bitmap), fSize(size) {}

	void Fill(float left, float top, float right, float bottom, Colour colour)
	{
		int32 x0 = std::clamp(int32(left * fSize), int32(0), fSize);
		int32 y0 = std::clamp(int32(top * fSize), int32(0), fSize);
		// The far edge is rounded and kept at least one pixel from the near one, so thin lines
		// survive: at size 8, 0.25 to 0.30 gives rows 2 to 2 and is widened to 2 to 3.
		int32 x1 = std::clamp(int32(right * fSize + 0.5f), x0 + 1, fSize);
		int32 y1 = std::clamp(int32(bottom * fSize + 0.5f), y0 + 1, fSize);
		uint8* bits = static_cast<uint8*>(fBitmap->Bits());
		for (int32 y = y0; y < y1 && y < fSize; y++) {
			uint8* pixel = bits + size_t(y) * fBitmap->BytesPerRow() + size_t(x0) * 4;
			for (int32 x = x0; x < x1 && x < fSize; x++, pixel += 4) {
				// B_RGBA32 stores blue first in memory.
				pixel[0] = colour.blue;
				pixel[1] = colour.green;
				pixel[2] = colour.red;
				pixel[3] = 255;
			}
		}
	}

	// A filled rectangle with a one-pixel outline.
	void Box(float left, float top, float right, float bottom, Colour fill, Colour outline)
	{
		Fill(left, top, right, bottom, outline);
		float pixel = 1.0f / fSize;
		Fill(left + pixel, top + pixel, right - pixel, bottom - pixel, fill);
	}

private:
	BBitmap* fBitmap;
	int32 fSize;
};

constexpr Colour kOutline = {64, 64, 64};
constexpr Colour kPaper = {250, 250, 250};
constexpr Colour kLines = {150, 150, 150};
constexpr Colour kFolder = {232, 184, 72};
constexpr Colour kFolderTab = {204, 150, 40};
constexpr Colour kWindow = {90, 120, 170};
constexpr Colour kScreen = {235, 240, 248};

} // namespace

std::unique_ptr<BBitmap> MakeBuiltinIcon(EntryKind kind, int32 size)
{
	// A request for 5000 yields a 1024-pixel icon.
	size = std::clamp(size, int32(1), int32(1024));
	// BRect edges are inclusive, hence size - 1.
	auto bitmap = std::make_unique<BBitmap>(BRect(0, 0, size - 1, size - 1), B_RGBA32);
	if (!bitmap->IsValid())
		return nullptr;
	memset(bitmap->Bits(), 0, size_t(bitmap->BitsLength()));
	Painter paint(bitmap.get(), size);
	switch (kind) {
		case EntryKind::Folder:
			paint.Box(0.06f, 0.16f, 0.45f, 0.30f, kFolderTab, kOutline);
			// Overlaps the tab's lower edge, joining the two shapes.
			paint.Box(0.06f, 0.26f, 0.94f, 0.84f, kFolder, kOutline);
			break;
		case EntryKind::Executable:
			paint.Box(0.06f, 0.16f, 0.94f, 0.84f, kScreen, kOutline);
			paint.Fill(0.06f, 0.16f, 0.94f, 0.30f, kWindow);
			break;
		case EntryKind::Text:
			paint.Box(0.19f, 0.06f, 0.81f, 0.94f, kPaper, kOutline);
			// Four lines, at 0.25, 0.39, 0.53 and 0.67.
			for (float y = 0.25f; y < 0.80f; y += 0.14f)
				paint.Fill(0.30f, y, 0.70f, y + 0.05f, kLines);
			break;
		case EntryKind::Generic:
			paint.Box(0.19f, 0.06f, 0.81f, 0.94f, kPaper, kOutline);
			paint.Box(0.60f, 0.06f, 0.81f, 0.27f, kLines, kOutline);
			break;
	}
	return bitmap;
}

} // namespace kit
