#include "GlyphCache.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kit {

namespace {

// Pixels of room around the glyph's extents: hinting may move an outline
// by a pixel or so beyond the extents Cairo reports. A glyph that still
// touches the image's edge is not cached (its coverage may be cut).
constexpr int kRoom = 4;
// Glyphs larger than this on a side go through Cairo.
constexpr int kMaxSide = 512;

// Draws `glyph` at whole pixel (originX, originY) of a new `format` image,
// in opaque white over `background`.
cairo_surface_t* DrawGlyph(cairo_scaled_font_t* font, uint32_t glyph, cairo_format_t format,
                           int width, int height, double originX, double originY, bool background)
{
	cairo_surface_t* image = cairo_image_surface_create(format, width, height);
	cairo_t* cr = cairo_create(image);
	if (background) {
		cairo_set_source_rgb(cr, 0, 0, 0);
		cairo_paint(cr);
	}
	cairo_set_source_rgb(cr, 1, 1, 1);
	cairo_set_scaled_font(cr, font);
	cairo_glyph_t one = {glyph, originX, originY};
	cairo_show_glyphs(cr, &one, 1);
	cairo_destroy(cr);
	cairo_surface_flush(image);
	return image;
}

// A pixel coordinate in Cairo's fixed point (24.8), rounded as Cairo
// rounds it: to the nearest, halves to even.
int32_t Fixed(double value)
{
	return int32_t(std::nearbyint(value * 256.0));
}

} // namespace

const GlyphCache::Mask& GlyphCache::Find(cairo_scaled_font_t* font, uint8_t fontIndex,
                                         uint32_t glyph)
{
	const uint64_t key = (uint64_t(fontIndex) << 32) | glyph;
	auto found = fMasks.find(key);
	if (found != fMasks.end())
		return found->second;
	if (fMasks.size() >= kMaxMasks)
		fMasks.clear();
	return fMasks.emplace(key, Render(font, glyph)).first->second;
}

void GlyphCache::Clear()
{
	std::unordered_map<uint64_t, Mask>().swap(fMasks);
}

GlyphCache::Mask GlyphCache::Render(cairo_scaled_font_t* font, uint32_t glyph)
{
	Mask mask;
	cairo_glyph_t one = {glyph, 0, 0};
	cairo_text_extents_t extents;
	cairo_scaled_font_glyph_extents(font, &one, 1, &extents);
	if (cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS ||
	    !(std::fabs(extents.x_bearing) < kMaxSide) || !(std::fabs(extents.y_bearing) < kMaxSide) ||
	    !(extents.width >= 0 && extents.width < kMaxSide) ||
	    !(extents.height >= 0 && extents.height < kMaxSide))
		return mask;
	const int left = int(std::floor(extents.x_bearing)) - kRoom;
	const int top = int(std::floor(extents.y_bearing)) - kRoom;
	const int width = int(std::ceil(extents.width)) + 2 * kRoom + 1;
	const int height = int(std::ceil(extents.height)) + 2 * kRoom + 1;
	cairo_surface_t* a8 =
	        DrawGlyph(font, glyph, CAIRO_FORMAT_A8, width, height, -left, -top, false);
	// The same glyph in white over black: a plain glyph gives its coverage
	// in every channel; a colour glyph does not.
	cairo_surface_t* rgb =
	        DrawGlyph(font, glyph, CAIRO_FORMAT_RGB24, width, height, -left, -top, true);
	// Cairo may clip a glyph to its box, which it places at the glyph's
	// exact position while the glyph's pixels go to the nearest whole
	// pixel: drawn at either end of what rounds to the same pixel, a glyph
	// whose pixels stay within its box comes out the same. One that does
	// not always goes through Cairo.
	cairo_surface_t* early =
	        DrawGlyph(font, glyph, CAIRO_FORMAT_A8, width, height, -left - 0.5, -top - 0.5, false);
	cairo_surface_t* late = DrawGlyph(font, glyph, CAIRO_FORMAT_A8, width, height,
	                                  -left + 127 / 256.0, -top + 127 / 256.0, false);
	const unsigned char* a8Data = cairo_image_surface_get_data(a8);
	const unsigned char* rgbData = cairo_image_surface_get_data(rgb);
	const int a8Stride = cairo_image_surface_get_stride(a8);
	const int rgbStride = cairo_image_surface_get_stride(rgb);
	bool plain = a8Data && rgbData;
	for (cairo_surface_t* other : {early, late}) {
		const unsigned char* data = cairo_image_surface_get_data(other);
		if (!data || memcmp(data, a8Data, size_t(a8Stride) * size_t(height)) != 0)
			plain = false;
	}
	int inkLeft = width, inkTop = height, inkRight = -1, inkBottom = -1;
	for (int y = 0; plain && y < height; y++) {
		const unsigned char* a = a8Data + y * a8Stride;
		const auto* p = reinterpret_cast<const uint32_t*>(rgbData + y * rgbStride);
		for (int x = 0; x < width; x++) {
			const uint32_t m = a[x];
			if ((p[x] & 0xffffff) != m * 0x010101u) {
				plain = false;
				break;
			}
			if (m == 0)
				continue;
			if (x == 0 || y == 0 || x == width - 1 || y == height - 1) {
				plain = false; // the glyph reaches the image's edge
				break;
			}
			inkLeft = std::min(inkLeft, x);
			inkRight = std::max(inkRight, x);
			inkTop = std::min(inkTop, y);
			inkBottom = std::max(inkBottom, y);
		}
	}
	if (plain) {
		mask.plain = true;
		mask.boxLeft = Fixed(extents.x_bearing);
		mask.boxTop = Fixed(extents.y_bearing);
		mask.boxRight = Fixed(extents.x_bearing + extents.width);
		mask.boxBottom = Fixed(extents.y_bearing + extents.height);
		if (inkRight >= 0) {
			mask.left = left + inkLeft;
			mask.top = top + inkTop;
			mask.width = inkRight - inkLeft + 1;
			mask.height = inkBottom - inkTop + 1;
			mask.coverage.resize(size_t(mask.width) * size_t(mask.height));
			for (int y = 0; y < mask.height; y++)
				std::copy_n(a8Data + (inkTop + y) * a8Stride + inkLeft, mask.width,
				            mask.coverage.data() + size_t(y) * size_t(mask.width));
		}
	}
	cairo_surface_destroy(a8);
	cairo_surface_destroy(early);
	cairo_surface_destroy(late);
	cairo_surface_destroy(rgb);
	return mask;
}

} // namespace kit
