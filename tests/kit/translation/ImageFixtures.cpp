/*
 * Turns small BGRA pixel patterns into complete image files held in memory, and writes bytes to
 * disk. One pattern feeds the encoders, and the SVG text is composed by hand with the same split
 * at half the width and height, so decoded pixels can be checked against known values. No state is
 * shared between calls. PNG, GIF and WebP report certain failures as a std::runtime_error.
 */
#include "ImageFixtures.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace kit::test {

Pixels Quadrants(uint32_t width, uint32_t height, bool opaque)
{
	Pixels pixels{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
	for (uint32_t y = 0; y < height; y++) {
		for (uint32_t x = 0; x < width; x++) {
			uint8_t* p = &pixels.bgra[(size_t(y) * width + x) * 4];
			// Integer halves give the right and bottom quadrants the spare pixel: at 3 × 5 they
			// start at x = 1 and y = 2. A 1 × 1 image is therefore only the white quadrant.
			bool right = x >= width / 2, bottom = y >= height / 2;
			uint8_t b = 0, g = 0, r = 0, a = 255;
			if (!right && !bottom)
				r = 255;
			else if (right && !bottom)
				g = 255;
			else if (!right && bottom)
				b = 255;
			else {
				r = g = b = 255;
				a = opaque ? 255 : 128;
			}
			p[0] = b;
			p[1] = g;
			p[2] = r;
			p[3] = a;
		}
	}
	return pixels;
}

std::vector<uint8_t> EncodePng(const Pixels& pixels)
{
	png_image image;
	memset(&image, 0, sizeof(image));
	image.version = PNG_IMAGE_VERSION;
	image.width = pixels.width;
	image.height = pixels.height;
	image.format = PNG_FORMAT_BGRA;
	png_alloc_size_t size = 0;
	// With no buffer, libpng only works out the size; the second call writes. A row stride of 0
	// means packed rows.
	if (!png_image_write_to_memory(&image, NULL, &size, 0, pixels.bgra.data(), 0, NULL))
		throw std::runtime_error("png size");
	std::vector<uint8_t> bytes(size);
	if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.bgra.data(), 0, NULL))
		throw std::runtime_error("png write");
	bytes.resize(size);
	return bytes;
}

std::vector<uint8_t> EncodeJpeg(const Pixels& pixels, int quality, bool progressive)
{
	jpeg_compress_struct info;
	jpeg_error_mgr error;
	info.err = jpeg_std_error(&error);
	jpeg_create_compress(&info);
	unsigned char* buffer = NULL;
	unsigned long size = 0;
	// Starting from NULL and 0, libjpeg allocates the buffer itself and sets both variables when
	// compression finishes, so they are read only after that and released with free().
	jpeg_mem_dest(&info, &buffer, &size);
	info.image_width = pixels.width;
	info.image_height = pixels.height;
	info.input_components = 3;
	info.in_color_space = JCS_RGB;
	// The defaults depend on the input colour space and would overwrite quality and progression,
	// so they come between the two.
	jpeg_set_defaults(&info);
	jpeg_set_quality(&info, quality, TRUE);
	if (progressive)
		jpeg_simple_progression(&info);
	jpeg_start_compress(&info, TRUE);
	std::vector<uint8_t> row(size_t(pixels.width) * 3);
	while (info.next_scanline < info.image_height) {
		for (uint32_t x = 0; x < pixels.width; x++) {
			const uint8_t* p = pixels.At(x, info.next_scanline);
			// BGRA becomes RGB and alpha is dropped: half-transparent white is stored as plain
			// white.
			row[x * 3] = p[2];
			row[x * 3 + 1] = p[1];
			row[x * 3 + 2] = p[0];
		}
		JSAMPROW rows[1] = {row.data()};
		jpeg_write_scanlines(&info, rows, 1);
	}
	jpeg_finish_compress(&info);
	jpeg_destroy_compress(&info);
	std::vector<uint8_t> bytes(buffer, buffer + size);
	free(buffer);
	return bytes;
}

namespace {

// giflib's output callback: UserData is the vector passed to EGifOpen, and returning less than
// length would signal a write error.
int WriteToVector(GifFileType* gif, const GifByteType* data, int length)
{
	auto* bytes = static_cast<std::vector<uint8_t>*>(gif->UserData);
	bytes->insert(bytes->end(), data, data + length);
	return length;
}

} // namespace

std::vector<uint8_t> EncodeGif(const Pixels& pixels, bool interlaced)
{
	std::vector<uint8_t> bytes;
	int error = 0;
	GifFileType* gif = EGifOpen(&bytes, WriteToVector, &error);
	if (!gif)
		throw std::runtime_error("gif open");
	// 0 red, 1 green, 2 blue, 3 white (transparent).
	GifColorType colors[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
	ColorMapObject* map = GifMakeMapObject(4, colors);
	EGifSetGifVersion(gif, true);
	EGifPutScreenDesc(gif, int(pixels.width), int(pixels.height), 2, 0, map);
	GraphicsControlBlock control = {0, false, 0, 3};
	GifByteType extension[4];
	size_t length = EGifGCBToExtension(&control, extension);
	// The extension applies to the image that follows, so it must precede the image descriptor.
	EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension);
	EGifPutImageDesc(gif, 0, 0, int(pixels.width), int(pixels.height), interlaced, NULL);
	std::vector<GifPixelType> line(pixels.width);
	auto indexOf = [&](uint32_t x, uint32_t y) -> GifPixelType {
		const uint8_t* p = pixels.At(x, y);
		if (p[3] < 255)
			return 3;
		if (p[2] == 255 && p[1] == 0)
			return 0;
		if (p[1] == 255 && p[2] == 0)
			return 1;
		if (p[0] == 255 && p[2] == 0)
			return 2;
		// Opaque white also ends here, so it turns transparent too.
		return 3;
	};
	auto put = [&](uint32_t y) {
		for (uint32_t x = 0; x < pixels.width; x++)
			line[x] = indexOf(x, y);
		EGifPutLine(gif, line.data(), int(pixels.width));
	};
	if (interlaced) {
		// Rows must be supplied in interlaced order: a height of 6 gives 0, then 4, then 2, then
		// 1, 3, 5.
		static const uint32_t kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
		for (int pass = 0; pass < 4; pass++)
			for (uint32_t y = kStart[pass]; y < pixels.height; y += kStep[pass])
				put(y);
	} else {
		for (uint32_t y = 0; y < pixels.height; y++)
			put(y);
	}
	// Closing writes the trailer through the callback, so bytes is complete only now.
	EGifCloseFile(gif, &error);
	GifFreeMapObject(map);
	return bytes;
}

std::vector<uint8_t> EncodeWebp(const Pixels& pixels)
{
	uint8_t* output = NULL;
	size_t size = WebPEncodeLosslessBGRA(pixels.bgra.data(), int(pixels.width), int(pixels.height),
	                                     int(pixels.width * 4), &output);
	if (size == 0)
		throw std::runtime_error("webp encode");
	std::vector<uint8_t> bytes(output, output + size);
	WebPFree(output);
	return bytes;
}

std::string QuadrantsSvg(int width, int height)
{
	char text[1024];
	// The fourth quadrant gets no rectangle and stays transparent. For a width of 21 the columns
	// are 10 and 11 wide.
	int w = width / 2, h = height / 2;
	snprintf(text, sizeof(text),
	         "<?xml version=\"1.0\"?>\n"
	         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\">\n"
	         "<rect x=\"0\" y=\"0\" width=\"%d\" height=\"%d\" fill=\"#ff0000\"/>\n"
	         "<rect x=\"%d\" y=\"0\" width=\"%d\" height=\"%d\" fill=\"#00ff00\"/>\n"
	         "<rect x=\"0\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"#0000ff\"/>\n"
	         "</svg>\n",
	         width, height, w, h, w, width - w, h, h, w, height - h);
	return text;
}

void WriteFile(const std::string& path, const void* data, size_t size)
{
	FILE* file = fopen(path.c_str(), "wb");
	if (!file)
		throw std::runtime_error("cannot write " + path);
	// Empty data may come with a null pointer; the file is still created, with no bytes.
	if (size > 0)
		fwrite(data, 1, size, file);
	fclose(file);
}

} // namespace kit::test
