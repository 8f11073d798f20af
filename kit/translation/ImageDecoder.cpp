// Recognising and dispatching image data; see ImageDecoder.h.
#include "ImageDecoder.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "Bitmap.h"
#include "JpegDecoder.h"

namespace kit {

namespace {

bool StartsWith(std::span<const uint8> bytes, std::string_view prefix)
{
	// The length is compared first, so memcmp never reads past the end of short or empty input.
	return bytes.size() >= prefix.size() && memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

// An SVG document: XML text (after an optional byte order mark and white
// space) whose root element, within the first few kilobytes, is <svg.
bool LooksLikeSvg(std::span<const uint8> bytes)
{
	std::string_view text(reinterpret_cast<const char*>(bytes.data()),
	                      std::min<size_t>(bytes.size(), 4096));
	if (text.starts_with("\xEF\xBB\xBF"))
		text.remove_prefix(3);
	size_t start = text.find_first_not_of(" \t\r\n");
	if (start == std::string_view::npos || text[start] != '<')
		return false;
	text.remove_prefix(start);
	if (!text.starts_with("<?xml") && !text.starts_with("<svg") && !text.starts_with("<!--") &&
	    !text.starts_with("<!DOCTYPE"))
		return false;
	// A declaration, doctype or comment may come before the root element, so the tag is searched
	// for in the whole window rather than expected at its start.
	return text.find("<svg") != std::string_view::npos;
}

} // namespace

bool ImageSizeAllowed(uint64 width, uint64 height)
{
	// The edges are tested before the product, which then is at most 16384 * 16384 and cannot
	// overflow. 16384 x 1024 is exactly the pixel limit and passes; 16384 x 1025 is refused.
	return width > 0 && height > 0 && width <= kMaxImageEdge && height <= kMaxImageEdge &&
	       width * height <= kMaxImagePixels;
}

ImageFormat SniffImageFormat(std::span<const uint8> bytes)
{
	if (StartsWith(bytes, "\x89PNG\r\n\x1a\n"))
		return ImageFormat::Png;
	if (StartsWith(bytes, "\xFF\xD8\xFF"))
		return ImageFormat::Jpeg;
	if (StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a"))
		return ImageFormat::Gif;
	// Bytes 4 to 7 of a RIFF file hold its length and vary, so they are skipped; the form type at
	// 8 needs 12 bytes to be present.
	if (bytes.size() >= 12 && StartsWith(bytes, "RIFF") && memcmp(bytes.data() + 8, "WEBP", 4) == 0)
		return ImageFormat::Webp;
	if (LooksLikeSvg(bytes))
		return ImageFormat::Svg;
	return ImageFormat::Unknown;
}

bool DecodeImage(std::span<const uint8> bytes, DecodedImage* image, int32 renderWidth)
{
	*image = DecodedImage();
	bool decoded = false;
	switch (SniffImageFormat(bytes)) {
		case ImageFormat::Png:
			decoded = DecodePng(bytes, image);
			break;
		case ImageFormat::Jpeg:
			decoded = DecodeJpeg(bytes, image);
			break;
		case ImageFormat::Gif:
			decoded = DecodeGif(bytes, image);
			break;
		case ImageFormat::Webp:
			decoded = DecodeWebp(bytes, image);
			break;
		case ImageFormat::Svg:
			decoded = DecodeSvg(bytes, image, renderWidth);
			break;
		case ImageFormat::Unknown:
			break;
	}
	// Code that copies rows, such as BitmapFromImage, relies on packed pixels of exactly this
	// length: 2 x 3 needs 24 bytes. A mismatch counts as failure, and the reset drops whatever a
	// decoder left behind.
	if (!decoded || image->pixels.size() != size_t(image->width) * image->height * 4) {
		*image = DecodedImage();
		return false;
	}
	return true;
}

std::unique_ptr<BBitmap> DecodeImageToBitmap(std::span<const uint8> bytes, int32 renderWidth)
{
	DecodedImage image;
	if (!DecodeImage(bytes, &image, renderWidth))
		return nullptr;
	return BitmapFromImage(image);
}

std::unique_ptr<BBitmap> BitmapFromImage(const DecodedImage& image)
{
	// BRect's right and bottom edges are inclusive, so a width of 100 spans 0 to 99.
	auto bitmap = std::make_unique<BBitmap>(
	        BRect(0, 0, float(image.width) - 1, float(image.height) - 1), B_RGBA32);
	if (!bitmap->IsValid())
		return nullptr;
	const size_t rowBytes = size_t(image.width) * 4;
	uint8* bits = static_cast<uint8*>(bitmap->Bits());
	// The bitmap's rows may be longer than the packed source rows, hence one copy per row. The
	// size of image.pixels is not checked here; the caller must pass a consistent image.
	for (uint32 y = 0; y < image.height; y++)
		memcpy(bits + size_t(y) * bitmap->BytesPerRow(), image.pixels.data() + y * rowBytes,
		       rowBytes);
	return bitmap;
}

bool DecodeJpeg(std::span<const uint8> bytes, DecodedImage* image)
{
	unsigned char* pixels = NULL;
	uint32_t width = 0, height = 0;
	if (kit_decode_jpeg(bytes.data(), bytes.size(), kMaxImagePixels, kMaxImageEdge, &pixels, &width,
	                    &height) != 0)
		return false;
	// The C decoder allocates with malloc, so the buffer needs free, not delete. Owning it before
	// the assign below releases it even if the vector's allocation throws.
	std::unique_ptr<unsigned char, decltype(&free)> owned(pixels, &free);
	image->width = width;
	image->height = height;
	image->pixels.assign(pixels, pixels + size_t(width) * height * 4);
	return true;
}

} // namespace kit
