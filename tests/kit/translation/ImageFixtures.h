// Image files for tests, written with the same libraries the kit reads them
// with (libpng, libjpeg, giflib, libwebp) from a known pattern of pixels,
// so tests can compare what comes back pixel by pixel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kit::test {

// Straight BGRA pixels, rows packed.
struct Pixels {
	uint32_t width = 0;
	uint32_t height = 0;
	std::vector<uint8_t> bgra;

	const uint8_t* At(uint32_t x, uint32_t y) const { return &bgra[(size_t(y) * width + x) * 4]; }
};

// A pattern with distinct colours: quadrants red, green, blue and a
// half-transparent white (alpha 128), or fully opaque when asked.
Pixels Quadrants(uint32_t width, uint32_t height, bool opaque = false);

std::vector<uint8_t> EncodePng(const Pixels& pixels);
std::vector<uint8_t> EncodeJpeg(const Pixels& pixels, int quality = 95, bool progressive = false);
// Palette GIF of the quadrant colours; the transparent quadrant uses the
// transparent index.
std::vector<uint8_t> EncodeGif(const Pixels& pixels, bool interlaced = false);
std::vector<uint8_t> EncodeWebp(const Pixels& pixels);
// An SVG document of the given size with the four quadrants.
std::string QuadrantsSvg(int width, int height);

void WriteFile(const std::string& path, const void* data, size_t size);
inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
	WriteFile(path, bytes.data(), bytes.size());
}
inline void WriteFile(const std::string& path, const std::string& text)
{
	WriteFile(path, text.data(), text.size());
}

} // namespace kit::test
