// The system colour map of B_CMAP8 bitmaps.
//
// The palette is fixed; its 256 entries are laid out as:
//   0 .. 31    a grey ramp from black to white: entry i has each channel
//              i * 255 / 31, rounded down (0 is black, 31 white);
//   32 .. 247  a 6 x 6 x 6 colour cube: entry 32 + 36r + 6g + b, with r, g,
//              b from 0 to 5, has the channels r * 51, g * 51, b * 51;
//   248 .. 254 the panel greys 216, 232, 184, 152, 96, 64 and 200 (opaque);
//   255        B_TRANSPARENT_MAGIC_CMAP8: the colour B_TRANSPARENT_COLOR,
//              a transparent pixel.
// Every entry but 255 is opaque. index_map gives for each 15-bit colour the
// nearest opaque entry (least squared distance, the lower index on a tie);
// inversion_map the entry nearest to each entry's inverse.
#include "GraphicsDefs.h"

#include <mutex>

namespace {

color_map* BuildColorMap()
{
	auto* map = new color_map();
	map->id = 1;
	for (int i = 0; i < 32; i++) {
		uint8 v = static_cast<uint8>(i * 255 / 31);
		map->color_list[i] = make_color(v, v, v);
	}
	for (int r = 0; r < 6; r++) {
		for (int g = 0; g < 6; g++) {
			for (int b = 0; b < 6; b++) {
				map->color_list[32 + 36 * r + 6 * g + b] =
				        make_color(static_cast<uint8>(r * 51), static_cast<uint8>(g * 51),
				                   static_cast<uint8>(b * 51));
			}
		}
	}
	const uint8 greys[7] = {216, 232, 184, 152, 96, 64, 200};
	for (int i = 0; i < 7; i++)
		map->color_list[248 + i] = make_color(greys[i], greys[i], greys[i]);
	map->color_list[255] = B_TRANSPARENT_COLOR;

	auto nearest = [map](int r, int g, int b) {
		int best = 0;
		int bestDistance = 1 << 30;
		for (int i = 0; i < 255; i++) {
			const rgb_color& c = map->color_list[i];
			int dr = c.red - r, dg = c.green - g, db = c.blue - b;
			int distance = dr * dr + dg * dg + db * db;
			if (distance < bestDistance) {
				bestDistance = distance;
				best = i;
			}
		}
		return static_cast<uint8>(best);
	};
	for (int i = 0; i < 32768; i++) {
		int r = (i >> 10) & 31, g = (i >> 5) & 31, b = i & 31;
		map->index_map[i] = nearest(r * 255 / 31, g * 255 / 31, b * 255 / 31);
	}
	for (int i = 0; i < 256; i++) {
		const rgb_color& c = map->color_list[i];
		map->inversion_map[i] = i == 255 ? 255 : nearest(255 - c.red, 255 - c.green, 255 - c.blue);
	}
	return map;
}

} // namespace

const color_map* system_colors()
{
	static const color_map* map = BuildColorMap();
	return map;
}

uint8 index_for_color(rgb_color color)
{
	if (color.alpha < 128)
		return B_TRANSPARENT_MAGIC_CMAP8;
	int index = ((color.red >> 3) << 10) | ((color.green >> 3) << 5) | (color.blue >> 3);
	return system_colors()->index_map[index];
}
