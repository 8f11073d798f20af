// The kit's image decoding: recognises an image file by its first bytes and
// decodes it with a well-kept library (libpng, libjpeg-turbo, giflib,
// librsvg, libwebp) into straight (not premultiplied) 8-bit pixels in the
// byte order of B_RGBA32: blue, green, red, alpha.
//
// The bytes are untrusted. Every decoder checks the image's size against
// kMaxImagePixels and kMaxImageEdge before it allocates pixels, and any
// error, truncation or warning of the library makes the decode fail; no
// partial image is returned. Internal to the kit (BTranslationUtils and the
// file manager's icons use it).
//
// Threads: every function here is reentrant and keeps no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "RegularFile.h"
#include "SupportDefs.h"

class BBitmap;

namespace kit {

// Images with more pixels, or a longer edge, are refused (64 MiB of pixels).
constexpr uint64 kMaxImagePixels = 16 * 1024 * 1024;
constexpr uint32 kMaxImageEdge = 16384;
// Image files larger than this are not read at all.
constexpr size_t kMaxImageFileBytes = 64 * 1024 * 1024;

enum class ImageFormat { Unknown, Png, Jpeg, Gif, Svg, Webp };

// Straight BGRA pixels, rows packed (width * 4 bytes each).
struct DecodedImage {
	uint32 width = 0;
	uint32 height = 0;
	std::vector<uint8> pixels;
};

// True when width × height is a size we accept.
bool ImageSizeAllowed(uint64 width, uint64 height);

// The format that the first bytes announce.
ImageFormat SniffImageFormat(std::span<const uint8> bytes);

// Decodes `bytes`. A vector image (SVG) is rendered `renderWidth` pixels
// wide when that is above 0 (its height following its aspect ratio), else
// at its own size. False on any failure; `image` is then left empty.
bool DecodeImage(std::span<const uint8> bytes, DecodedImage* image, int32 renderWidth = 0);

// DecodeImage into a new B_RGBA32 bitmap, or NULL.
std::unique_ptr<BBitmap> DecodeImageToBitmap(std::span<const uint8> bytes, int32 renderWidth = 0);

// The decoded pixels as a B_RGBA32 bitmap; NULL when it cannot be made.
std::unique_ptr<BBitmap> BitmapFromImage(const DecodedImage& image);

// The decoders, one per library.
bool DecodePng(std::span<const uint8> bytes, DecodedImage* image);
bool DecodeJpeg(std::span<const uint8> bytes, DecodedImage* image);
bool DecodeGif(std::span<const uint8> bytes, DecodedImage* image);
bool DecodeSvg(std::span<const uint8> bytes, DecodedImage* image, int32 renderWidth);
bool DecodeWebp(std::span<const uint8> bytes, DecodedImage* image);

} // namespace kit
