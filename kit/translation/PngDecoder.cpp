// PNG through libpng's simplified reading API. That API keeps libpng's
// setjmp/longjmp error handling inside libpng: an error comes back here as a
// zero result, so no longjmp ever crosses our frames.
#include <png.h>

#include <cstring>

#include "ImageDecoder.h"

namespace kit {

namespace {

// Frees libpng's reading state on every path out of DecodePng.
struct PngImage {
	png_image image;
	PngImage()
	{
		memset(&image, 0, sizeof(image));
		image.version = PNG_IMAGE_VERSION;
	}
	~PngImage() { png_image_free(&image); }
};

} // namespace

bool DecodePng(std::span<const uint8> bytes, DecodedImage* image)
{
	PngImage png;
	if (!png_image_begin_read_from_memory(&png.image, bytes.data(), bytes.size()))
		return false;
	if (!ImageSizeAllowed(png.image.width, png.image.height))
		return false;
	png.image.format = PNG_FORMAT_BGRA;
	std::vector<uint8> pixels(size_t(png.image.width) * png.image.height * 4);
	// A truncated or corrupt image data stream is an error here, not a
	// warning, so a partial image never comes back.
	if (!png_image_finish_read(&png.image, NULL, pixels.data(), png.image.width * 4, NULL))
		return false;
	if (PNG_IMAGE_FAILED(png.image))
		return false;
	image->width = png.image.width;
	image->height = png.image.height;
	image->pixels = std::move(pixels);
	return true;
}

} // namespace kit
