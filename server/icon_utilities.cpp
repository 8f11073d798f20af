#include "icon_utilities.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <Bitmap.h>
#include <Entry.h>
#include <TrackerIcon.h>

BBitmap* ReadNodeIcon(const char* path, int32 size, bool followLink)
{
	BEntry entry(path, followLink);
	const BBitmap* icon = Z::Tracker::GetTrackerIcon(entry, size);
	if (icon == NULL)
		return NULL;
	// The file manager keeps its bitmap; the caller gets a copy of its own.
	return new BBitmap(*icon);
}

BBitmap* rescale_bitmap(const BBitmap* source, int32 width, int32 height)
{
	if (source == NULL || !source->IsValid())
		return NULL;

	const BRect bounds = source->Bounds();
	const int32 sourceWidth = int32(bounds.Width()) + 1;
	const int32 sourceHeight = int32(bounds.Height()) + 1;
	const int32 lastColumn = width - 1;
	int32 lastRow = height - 1;
	if (lastRow < 0) {
		// Keep the aspect ratio of the last indices, as the icon sizes of
		// the settings expect (a 48 × 32 source at 16 gives 16 × 10). A
		// source one pixel wide has no such ratio: its pixel counts are
		// used instead.
		double rows;
		if (sourceWidth > 1) {
			float ratio = bounds.Height() / bounds.Width();
			rows = std::trunc(lastColumn * double(ratio));
		} else {
			rows = double(width) * sourceHeight - 1;
		}
		// Past the kit's limits the bitmap is invalid anyway; clamping keeps
		// the conversion to int32 defined.
		lastRow = int32(std::clamp(rows, -1.0, double(B_BITMAP_MAX_DIMENSION)));
	}

	BBitmap* result =
	        new BBitmap(BRect(0, 0, lastColumn, lastRow), source->ColorSpace(), false, false);
	if (!result->IsValid())
		return result;

	// The pixel size comes from the colour space, not from the row length:
	// a narrow source's rows may be padded to more than its pixels.
	const int32 bytesPerPixel = kit::BytesPerPixel(source->ColorSpace());
	if (bytesPerPixel <= 0)
		return result;

	const float horizontal = float(sourceWidth) / float(lastColumn + 1);
	const float vertical = float(sourceHeight) / float(lastRow + 1);
	const uint8* sourceBits = static_cast<const uint8*>(source->Bits());
	uint8* targetBits = static_cast<uint8*>(result->Bits());
	for (int32 row = 0; row <= lastRow; row++) {
		int32 sourceRow = std::min(int32(row * double(vertical)), sourceHeight - 1);
		const uint8* from = sourceBits + size_t(sourceRow) * source->BytesPerRow();
		uint8* to = targetBits + size_t(row) * result->BytesPerRow();
		for (int32 column = 0; column <= lastColumn; column++) {
			int32 sourceColumn = std::min(int32(column * double(horizontal)), sourceWidth - 1);
			memcpy(to + size_t(column) * bytesPerPixel, from + size_t(sourceColumn) * bytesPerPixel,
			       size_t(bytesPerPixel));
		}
	}
	return result;
}
