// BTranslationUtils: reads image files into bitmaps. PNG, JPEG, GIF (its
// first frame), WebP (still images) and SVG are read, each through a
// well-kept library; the result is always a B_RGBA32 bitmap with straight
// (not premultiplied) alpha.
//
// Image files often come from outside (a notice names one), so they are
// untrusted: a file that is no image, a damaged or truncated image, an
// image of more than 16 million pixels or an edge over 16384 pixels, a file
// over 64 MiB and anything that is not a regular file all give NULL.
//
// Threads: any thread; no state is kept.
#pragma once

#include "SupportDefs.h"

class BBitmap;
class BTranslatorRoster;

class BTranslationUtils {
public:
	// A new bitmap that the caller owns, or NULL. The roster is accepted
	// for the platform's signature; the kit's decoders are always used.
	static BBitmap* GetBitmapFile(const char* path, BTranslatorRoster* roster = NULL);
	// The same for an image held in memory.
	static BBitmap* GetBitmap(const void* data, size_t size);

private:
	BTranslationUtils() = delete;
};
