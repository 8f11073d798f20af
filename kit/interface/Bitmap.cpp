// BBitmap: pixel memory, copying, colour conversion and archiving.
//
// Archive layout (a BMessage):
//   "class"     string  "BBitmap"
//   "_frame"    BRect   the bounds
//   "_cspace"   int32   the colour space
//   "_bmflags"  int32   flags (informative)
//   "_rowbytes" int32   bytes per row of "_data"
//   "_data"     raw     rowbytes * rows bytes of pixels, rows top to bottom
// An archive is checked before use: integral bounds with the left top at or
// above (0, 0) in size terms, each side within B_BITMAP_MAX_DIMENSION, a
// known colour space, rowbytes at least the row's pixel bytes and within
// limits, and exactly rowbytes * rows bytes of data (rows of other lengths
// are repacked to this bitmap's own row length).
#include "Bitmap.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Message.h"

namespace kit {

// Zero marks a colour space this class does not handle; KnownSpace() and RowBytesFor() rely on
// that.
int32 BytesPerPixel(color_space space)
{
	switch (space) {
		case B_RGB32:
		case B_RGBA32:
			return 4;
		case B_RGB24:
			return 3;
		case B_CMAP8:
		case B_GRAY8:
			return 1;
		default:
			return 0;
	}
}

int32 RowBytesFor(color_space space, int32 width)
{
	int32 pixel = BytesPerPixel(space);
	if (pixel == 0 || width <= 0 || width > B_BITMAP_MAX_DIMENSION)
		return -1;
	int64 bytes = static_cast<int64>(width) * pixel;
	// Rows are padded to a multiple of 4 bytes: 5 pixels of B_RGB24 take 15 bytes and get a row of
	// 16.
	bytes = (bytes + 3) & ~int64(3);
	return static_cast<int32>(bytes);
}

} // namespace kit

namespace {

// The pixel counts of a bounds rectangle, or false when it is not a
// bitmap's bounds (empty, not finite, or too large).
bool PixelSize(BRect bounds, int32* width, int32* height)
{
	// This must come before the range checks: comparisons with NaN are false, so NaN would pass
	// them and reach the integer casts.
	if (!std::isfinite(bounds.left) || !std::isfinite(bounds.top) || !std::isfinite(bounds.right) ||
	    !std::isfinite(bounds.bottom))
		return false;
	// Bounds include both edges, so 0 to 309 is 310 pixels. The small addition absorbs rounding: a
	// difference of 8.99999 still counts as 10 pixels.
	double w = std::floor(bounds.right - bounds.left + 1.0 + 0.0001);
	double h = std::floor(bounds.bottom - bounds.top + 1.0 + 0.0001);
	if (w < 1 || h < 1 || w > B_BITMAP_MAX_DIMENSION || h > B_BITMAP_MAX_DIMENSION)
		return false;
	*width = static_cast<int32>(w);
	*height = static_cast<int32>(h);
	return true;
}

bool KnownSpace(color_space space)
{
	return kit::BytesPerPixel(space) != 0;
}

} // namespace

BBitmap::BBitmap(BRect bounds, color_space space, bool, bool)
{
	Allocate(bounds, space, B_ANY_BYTES_PER_ROW);
}

BBitmap::BBitmap(BRect bounds, uint32 flags, color_space space, int32 bytesPerRow)
{
	Allocate(bounds, space, bytesPerRow);
	// Bytes of 0xff are white, and opaque where there is alpha, in the direct and grey formats. In
	// B_CMAP8 a byte is a palette index, so that bitmap keeps its zeroed memory.
	if (fBits && (flags & B_BITMAP_CLEAR_TO_WHITE) && space != B_CMAP8)
		memset(fBits, 0xff, BitsLength());
}

BBitmap::BBitmap(const BBitmap& source)
{
	*this = source;
}

BBitmap::BBitmap(const BBitmap* source, bool, bool)
{
	if (source)
		*this = *source;
}

BBitmap& BBitmap::operator=(const BBitmap& source)
{
	if (this == &source)
		return *this;
	// Allocate() overwrites fBits without freeing it, so the old pixels must be released first.
	Release();
	if (!source.IsValid()) {
		fBounds = source.fBounds;
		fSpace = source.fSpace;
		// A source without usable pixels must not hand on B_OK, or the copy would report success
		// while holding no memory.
		fStatus = source.fStatus == B_OK ? B_BAD_VALUE : source.fStatus;
		return *this;
	}
	// Passing the source's row length gives both bitmaps the same layout, which lets the pixels be
	// copied as one block.
	Allocate(source.fBounds, source.fSpace, source.fBytesPerRow);
	if (fBits)
		memcpy(fBits, source.fBits, BitsLength());
	return *this;
}

BBitmap::BBitmap(BMessage* archive)
{
	// Stands as the result of every early return below; only Allocate() replaces it.
	fStatus = B_BAD_VALUE;
	if (!archive)
		return;
	BRect frame;
	int32 space = 0;
	int32 rowBytes = 0;
	const void* data = nullptr;
	ssize_t size = 0;
	if (archive->FindRect("_frame", &frame) != B_OK ||
	    archive->FindInt32("_cspace", &space) != B_OK ||
	    archive->FindData("_data", B_RAW_TYPE, &data, &size) != B_OK)
		return;
	int32 width = 0, height = 0;
	if (!PixelSize(frame, &width, &height) || !KnownSpace(static_cast<color_space>(space)))
		return;
	color_space cs = static_cast<color_space>(space);
	int32 pixelBytes = width * kit::BytesPerPixel(cs);
	// An archive without a row length is taken to use this class's own padding.
	if (archive->FindInt32("_rowbytes", &rowBytes) != B_OK)
		rowBytes = kit::RowBytesFor(cs, width);
	if (rowBytes < pixelBytes || rowBytes > B_BITMAP_MAX_DIMENSION * 4 + 3)
		return;
	// Computed in 64 bits and compared for equality, so the copy loop below cannot read past the
	// archived data.
	int64 expected = static_cast<int64>(rowBytes) * height;
	if (expected > B_BITMAP_MAX_BYTES || size != expected || !data)
		return;
	Allocate(frame, cs, B_ANY_BYTES_PER_ROW);
	if (!fBits)
		return;
	const uint8* from = static_cast<const uint8*>(data);
	// The row lengths may differ: 5 pixels of B_RGB24 archived in rows of 20 bytes land in rows of
	// 16. Only the 15 pixel bytes are copied, so the padding stays zero.
	for (int32 y = 0; y < height; y++)
		memcpy(fBits + static_cast<int64>(y) * fBytesPerRow,
		       from + static_cast<int64>(y) * rowBytes, pixelBytes);
}

BBitmap::~BBitmap()
{
	Release();
}

// Expects that no pixels are held. Bounds and space are stored even on failure, while fBits and
// fBytesPerRow are set only once the memory is there.
void BBitmap::Allocate(BRect bounds, color_space space, int32 bytesPerRow)
{
	fBounds = bounds;
	fSpace = space;
	int32 width = 0, height = 0;
	if (!PixelSize(bounds, &width, &height) || !KnownSpace(space)) {
		fStatus = B_BAD_VALUE;
		return;
	}
	int32 minimum = kit::RowBytesFor(space, width);
	// A row length too short for the pixels is raised to the minimum: 12 asked for 5 pixels of
	// B_RGB24 becomes 16. A longer one is kept as given, without rounding.
	if (bytesPerRow == B_ANY_BYTES_PER_ROW || bytesPerRow < minimum)
		bytesPerRow = minimum;
	if (bytesPerRow > B_BITMAP_MAX_DIMENSION * 4 + 3) {
		fStatus = B_BAD_VALUE;
		return;
	}
	int64 total = static_cast<int64>(bytesPerRow) * height;
	if (total > B_BITMAP_MAX_BYTES) {
		fStatus = B_NO_MEMORY;
		return;
	}
	// Zeroed memory gives new pixels and row padding a defined value.
	fBits = static_cast<uint8*>(calloc(1, static_cast<size_t>(total)));
	if (!fBits) {
		fStatus = B_NO_MEMORY;
		return;
	}
	fBytesPerRow = bytesPerRow;
	fStatus = B_OK;
}

// Leaves bounds and colour space alone and can be called repeatedly, since free() accepts null.
void BBitmap::Release()
{
	free(fBits);
	fBits = nullptr;
	fBytesPerRow = 0;
	fStatus = B_NO_INIT;
}

status_t BBitmap::InitCheck() const
{
	return fStatus;
}

bool BBitmap::IsValid() const
{
	return fStatus == B_OK && fBits != nullptr;
}

int32 BBitmap::BitsLength() const
{
	// An invalid bitmap may still carry plausible bounds, so validity is checked before they are
	// used. The length includes row padding.
	if (!IsValid())
		return 0;
	int32 width = 0, height = 0;
	PixelSize(fBounds, &width, &height);
	return fBytesPerRow * height;
}

void BBitmap::SetBits(const void* data, int32 length, int32 offset, color_space space)
{
	if (!IsValid() || !data || length <= 0 || offset < 0 || offset >= BitsLength())
		return;
	// The two 32-bit formats differ only in the meaning of the fourth byte, so they copy into each
	// other unchanged. Other mismatches are ignored; ImportBits() is the one that converts.
	bool sameLayout = space == fSpace || ((space == B_RGB32 || space == B_RGBA32) &&
	                                      (fSpace == B_RGB32 || fSpace == B_RGBA32));
	if (!sameLayout)
		return;
	// Offset and length count raw bytes, padding included, and the end is clipped: in 100 bytes, a
	// length of 20 at offset 90 copies 10.
	int32 room = BitsLength() - offset;
	memcpy(fBits + offset, data, length < room ? length : room);
}

status_t BBitmap::ImportBits(const BBitmap* source)
{
	if (!IsValid() || !source || !source->IsValid())
		return B_BAD_VALUE;
	int32 w = 0, h = 0, sw = 0, sh = 0;
	PixelSize(fBounds, &w, &h);
	PixelSize(source->fBounds, &sw, &sh);
	// Only the pixel counts must agree; the two bounds may start at different points.
	if (w != sw || h != sh)
		return B_BAD_VALUE;
	for (int32 y = 0; y < h; y++) {
		uint8* row = fBits + static_cast<int64>(y) * fBytesPerRow;
		for (int32 x = 0; x < w; x++) {
			// Reading through PixelAt() turns every source format into one colour type, so each
			// target format needs just one case here.
			rgb_color c = source->PixelAt(x, y);
			switch (fSpace) {
				case B_RGB32:
				case B_RGBA32:
					row[x * 4 + 0] = c.blue;
					row[x * 4 + 1] = c.green;
					row[x * 4 + 2] = c.red;
					// B_RGB32 has no meaningful alpha, so its fourth byte is always written as
					// opaque.
					row[x * 4 + 3] = fSpace == B_RGB32 ? 255 : c.alpha;
					break;
				case B_RGB24:
					row[x * 3 + 0] = c.blue;
					row[x * 3 + 1] = c.green;
					row[x * 3 + 2] = c.red;
					break;
				case B_CMAP8:
					row[x] = index_for_color(c);
					break;
				case B_GRAY8:
					row[x] =
					        static_cast<uint8>((c.red * 299 + c.green * 587 + c.blue * 114) / 1000);
					break;
				default:
					return B_BAD_VALUE;
			}
		}
	}
	return B_OK;
}

// Coordinates count from the left top pixel, whatever the origin of the bounds. Transparent black
// answers for an invalid bitmap or a position outside it.
rgb_color BBitmap::PixelAt(int32 x, int32 y) const
{
	int32 w = 0, h = 0;
	if (!IsValid() || !PixelSize(fBounds, &w, &h) || x < 0 || y < 0 || x >= w || y >= h)
		return make_color(0, 0, 0, 0);
	const uint8* row = fBits + static_cast<int64>(y) * fBytesPerRow;
	switch (fSpace) {
		case B_RGB32:
			return make_color(row[x * 4 + 2], row[x * 4 + 1], row[x * 4 + 0], 255);
		case B_RGBA32:
			return make_color(row[x * 4 + 2], row[x * 4 + 1], row[x * 4 + 0], row[x * 4 + 3]);
		case B_RGB24:
			return make_color(row[x * 3 + 2], row[x * 3 + 1], row[x * 3 + 0], 255);
		case B_CMAP8:
			return system_colors()->color_list[row[x]];
		case B_GRAY8:
			return make_color(row[x], row[x], row[x], 255);
		default:
			return make_color(0, 0, 0, 0);
	}
}

status_t BBitmap::Archive(BMessage* into, bool) const
{
	if (!into)
		return B_BAD_VALUE;
	if (!IsValid())
		return B_NO_INIT;
	// Each step runs only if the one before succeeded; after a failure the fields already added
	// stay in the message.
	status_t status = into->AddString("class", "BBitmap");
	if (status == B_OK)
		status = into->AddRect("_frame", fBounds);
	if (status == B_OK)
		status = into->AddInt32("_cspace", static_cast<int32>(fSpace));
	if (status == B_OK)
		status = into->AddInt32("_bmflags", 0);
	if (status == B_OK)
		status = into->AddInt32("_rowbytes", fBytesPerRow);
	// Whole rows are stored with their padding, which is why "_rowbytes" goes along. The last
	// argument tells the message that this data is not of fixed size.
	if (status == B_OK)
		status = into->AddData("_data", B_RAW_TYPE, fBits, BitsLength(), false);
	return status;
}

BBitmap* BBitmap::Instantiate(BMessage* archive)
{
	if (!archive)
		return nullptr;
	const char* name = nullptr;
	// A missing class name is accepted; only a different one is refused.
	if (archive->FindString("class", &name) == B_OK && strcmp(name, "BBitmap") != 0)
		return nullptr;
	auto* bitmap = new (std::nothrow) BBitmap(archive);
	// Pixel allocation or a bad archive fails without an exception, so the object is checked and
	// deleted here. A bitmap that is returned belongs to the caller.
	if (bitmap && !bitmap->IsValid()) {
		delete bitmap;
		return nullptr;
	}
	return bitmap;
}
