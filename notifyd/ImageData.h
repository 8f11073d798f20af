// The raw image of a freedesktop notice ("image-data" and its older names,
// D-Bus type (iiibiiay)): width, height, rowstride, has_alpha,
// bits_per_sample, channels and the bytes, rows top to bottom, RGB or RGBA.
// Every value is checked before it is used: 8 bits per sample, 3 channels
// without alpha or 4 with, a rowstride that holds a row, and enough bytes
// for every row (the last one may lack its padding). A good image becomes a
// B_RGBA32 bitmap, shrunk (averaging) to at most kMaxIconEdge pixels on its
// longer side so that a notice never carries a huge picture.
//
// Threads: plain functions; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include <Bitmap.h>

namespace notifyd {

inline constexpr int32 kMaxIconEdge = 256;   // pixels
inline constexpr int32 kMaxImageEdge = 16384; // pixels; larger sides are refused

struct RawImage {
	int32 width = 0;
	int32 height = 0;
	int32 rowstride = 0; // bytes
	bool hasAlpha = false;
	int32 bitsPerSample = 0;
	int32 channels = 0;
	std::span<const uint8_t> data;
};

// NULL when the image is not what it says it is.
std::unique_ptr<BBitmap> BitmapFromRawImage(const RawImage& image);

} // namespace notifyd
