// kit::GlyphCache: the coverage of single glyphs exactly as Cairo's image
// backend draws them, so that a text of plain glyphs can be put into the
// window's pixels without a cairo_show_glyphs call per string (whose set-up
// costs far more than the few hundred pixels of a short line). Each glyph is
// drawn once through Cairo, with its own scaled font and options, into a
// small A8 image at a whole-pixel origin; Cairo 1.16 places every glyph on a
// whole pixel, so that image is the glyph's coverage wherever it is drawn.
// A glyph whose pixels are not plain coverage (a colour glyph) is marked so
// and always goes through Cairo.
//
// Owned by one kit::FontFace; used with the text lock held (FontFace.h).
// It holds at most kMaxMasks glyphs (a few tens of kilobytes) and starts
// over when full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

typedef struct _cairo_scaled_font cairo_scaled_font_t;

namespace kit {

class GlyphCache {
public:
	// A glyph's coverage: `width` x `height` bytes, row by row, whose top
	// left pixel lies (`left`, `top`) pixels from the glyph's whole-pixel
	// position. The box is tight around the pixels it covers (empty for a
	// space).
	struct Mask {
		int32_t left = 0, top = 0;
		int32_t width = 0, height = 0;
		bool plain = false; // false: draw this glyph through Cairo
		// The glyph's box as Cairo keeps it, in 1/256 pixel from its
		// position: what Cairo clips a text to when the clip cuts it.
		int32_t boxLeft = 0, boxTop = 0, boxRight = 0, boxBottom = 0;
		std::vector<uint8_t> coverage;
	};

	// The mask of `glyph` in `font` (font `fontIndex` of the face), drawn
	// now when not yet known.
	const Mask& Find(cairo_scaled_font_t* font, uint8_t fontIndex, uint32_t glyph);
	void Clear();
	size_t Size() const { return fMasks.size(); }

	static constexpr size_t kMaxMasks = 384;

private:
	static Mask Render(cairo_scaled_font_t* font, uint32_t glyph);
	std::unordered_map<uint64_t, Mask> fMasks;
};

} // namespace kit
