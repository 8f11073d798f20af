/*
 * Shrinks an image by working out, separately for columns and rows, which source cells each target
 * cell covers and by what share. The weight of a source pixel is the product of its row and column
 * shares, so both tables are built once and reused for the whole image.
 */
#include "IconShrink.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

struct Tap {
	uint32 index;
	double weight;
};

// For each of `to` target cells, the source cells it covers with their
// share of coverage (the shares of one target cell add up to 1).
std::vector<std::vector<Tap>> Coverage(uint32 from, uint32 to)
{
	std::vector<std::vector<Tap>> taps(to);
	const double scale = double(from) / double(to);
	for (uint32 t = 0; t < to; t++) {
		const double start = t * scale, end = (t + 1) * scale;
		for (uint32 s = uint32(start); s < from && s < end; s++) {
			double covered = std::min(end, double(s + 1)) - std::max(start, double(s));
			if (covered > 0)
				taps[t].push_back(Tap{s, covered / scale});
		}
	}
	return taps;
}

} // namespace

DecodedImage ShrinkImage(const DecodedImage& source, uint32 width, uint32 height)
{
	DecodedImage result;
	width = std::clamp<uint32>(width, 1, std::max<uint32>(source.width, 1));
	height = std::clamp<uint32>(height, 1, std::max<uint32>(source.height, 1));
	// An empty source, or one with fewer bytes than its dimensions need, gives an empty image
	// before any pixel is read.
	if (source.width == 0 || source.height == 0 ||
	    source.pixels.size() < size_t(source.width) * source.height * 4)
		return result;
	result.width = width;
	result.height = height;
	result.pixels.resize(size_t(width) * height * 4);
	const auto columns = Coverage(source.width, width);
	const auto rows = Coverage(source.height, height);
	for (uint32 y = 0; y < height; y++) {
		for (uint32 x = 0; x < width; x++) {
			double alpha = 0, colour[3] = {0, 0, 0};
			for (const Tap& row : rows[y]) {
				const uint8* line = source.pixels.data() + size_t(row.index) * source.width * 4;
				for (const Tap& column : columns[x]) {
					const uint8* pixel = line + size_t(column.index) * 4;
					const double weight = row.weight * column.weight;
					const double a = pixel[3] * weight;
					alpha += a;
					for (int c = 0; c < 3; c++)
						colour[c] += pixel[c] * a;
				}
			}
			uint8* out = result.pixels.data() + (size_t(y) * width + x) * 4;
			out[3] = uint8(std::lround(std::clamp(alpha, 0.0, 255.0)));
			// Dividing by the summed alpha undoes the weighting. Half opaque white and half fully
			// transparent gives alpha 127.5, stored as 128, and colour 255 rather than a grey.
			// With no alpha at all the colour is 0, which avoids dividing by zero.
			for (int c = 0; c < 3; c++)
				out[c] = alpha > 0 ? uint8(std::lround(std::clamp(colour[c] / alpha, 0.0, 255.0)))
				                   : 0;
		}
	}
	return result;
}

} // namespace kit
