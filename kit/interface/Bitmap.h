// BBitmap: a rectangle of pixels in memory, in one colour space. Rows may be
// padded: BytesPerRow() is at least the width times the pixel size and a
// multiple of 4. A bitmap whose bounds are empty, whose size passes the
// limits below or whose memory could not be had is not valid: IsValid() is
// false, Bits() is NULL and BitsLength() 0; it can still be deleted.
//
// Archiving: Archive() stores the bitmap in a message (fields "class"
// "BBitmap", "_frame" BRect, "_cspace" int32, "_rowbytes" int32, "_data"
// raw bytes) so that it can travel inside another message (for instance a
// notice's "icon"); BBitmap(BMessage*) reads such an archive. An archive is
// untrusted input: every value is checked and a bad one gives an invalid
// bitmap, never a crash.
//
// Threads: a bitmap is a plain object; one thread at a time.
#pragma once

#include "GraphicsDefs.h"
#include "Rect.h"
#include "SupportDefs.h"

class BMessage;

// Limits on a bitmap's size: each side at most this many pixels, and at most
// this many bytes of pixel data.
inline constexpr int32 B_BITMAP_MAX_DIMENSION = 16384;
inline constexpr int32 B_BITMAP_MAX_BYTES = 64 * 1024 * 1024;

enum { B_ANY_BYTES_PER_ROW = -1 };

// Flags of the flags constructor (accepted; the kit's bitmaps need none).
enum : uint32 {
	B_BITMAP_CLEAR_TO_WHITE = 0x00000001,
	B_BITMAP_ACCEPTS_VIEWS = 0x00000002,
	B_BITMAP_IS_CONTIGUOUS = 0x00000008,
};

class BBitmap {
public:
	// Bounds from (0, 0) to (w - 1, h - 1) make a bitmap of w x h pixels.
	// The pixels start out zero (transparent black).
	BBitmap(BRect bounds, color_space space, bool acceptsViews = false,
	        bool needsContiguous = false);
	BBitmap(BRect bounds, uint32 flags, color_space space, int32 bytesPerRow = B_ANY_BYTES_PER_ROW);
	BBitmap(const BBitmap& source);
	BBitmap(const BBitmap* source, bool acceptsViews = false, bool needsContiguous = false);
	explicit BBitmap(BMessage* archive);
	BBitmap& operator=(const BBitmap& source);
	virtual ~BBitmap();

	status_t InitCheck() const;
	bool IsValid() const;

	BRect Bounds() const { return fBounds; }
	color_space ColorSpace() const { return fSpace; }
	void* Bits() const { return fBits; }
	int32 BitsLength() const;
	int32 BytesPerRow() const { return fBytesPerRow; }

	// Copies `length` bytes of `data` (laid out in `space` with this bitmap's
	// rows) into the bits from byte `offset` on. Only the bitmap's own colour
	// space, or B_RGB32/B_RGBA32 into either of them, is taken.
	void SetBits(const void* data, int32 length, int32 offset, color_space space);
	// Copies the pixels of `source` (same size) converting colour spaces.
	status_t ImportBits(const BBitmap* source);

	// Archiving (see above). `deep` is accepted; the pixels always go along.
	virtual status_t Archive(BMessage* into, bool deep = true) const;
	static BBitmap* Instantiate(BMessage* archive);

	// kit: the pixel at (x, y) as a colour (B_CMAP8 through the system colour
	// map, B_RGB32 opaque); transparent black outside the bitmap.
	rgb_color PixelAt(int32 x, int32 y) const;

private:
	void Allocate(BRect bounds, color_space space, int32 bytesPerRow);
	void Release();

	BRect fBounds;
	color_space fSpace = B_NO_COLOR_SPACE;
	int32 fBytesPerRow = 0;
	uint8* fBits = nullptr;
	status_t fStatus = B_NO_INIT;
};

namespace kit {
// Bytes of one pixel in `space` (0 for an unknown space).
int32 BytesPerPixel(color_space space);
// The padded row length for `width` pixels, or -1 past the limits.
int32 RowBytesFor(color_space space, int32 width);
} // namespace kit
