// kit::GlyphCompositor: puts the coverage images of a line's glyphs
// straight into an RGB24 image's pixels in an opaque colour, with the
// result Cairo's image compositor gives for the same glyphs drawn with an
// opaque solid source and the OVER operator, byte for byte: each glyph at
// its rounded pixel, blended one after another when the glyphs' outline
// boxes keep apart, else summed into one coverage mask bounded by those
// boxes and blended once; pixman's arithmetic either way. A text drawn so
// skips Cairo's per-call set-up (its state, glyph extents, the
// compositor's preparation, the clip) and pixman's glyph cache.
//
// It draws only what Cairo would draw unclipped: when Cairo's clip or the
// image's edge would cut the glyphs' boxes, Draw declines (Cairo then bounds
// its drawing by those boxes, which the images may pass), unless the caller
// asks for the text drawn whole and then cut per pixel (what
// kit::TextScratch gives for a text the region cuts).
//
// Stateless; any thread, on pixels that thread may write.
#pragma once

#include <cstddef>
#include <cstdint>

typedef struct _cairo_region cairo_region_t;

namespace kit {

class GlyphCompositor {
public:
	// One glyph's coverage as Cairo draws it at a whole pixel: `width` x
	// `height` bytes, rows packed, the first at (`left`, `top`) from the
	// glyph's pixel; and the box of its outlines from the glyph's pixel in
	// Cairo's 24.8 fixed point (x1, y1, x2, y2), which bounds what Cairo
	// draws of glyphs whose boxes overlap.
	struct Image {
		const uint8_t* coverage;
		int16_t left, top;
		uint16_t width, height;
		int32_t box[4];
	};
	// A glyph at its pixel (Cairo's rounding of its place in device space).
	struct Placed {
		int32_t x, y;
		const Image* image;
	};
	// Where and how to draw. Device pixel (x, y) is the image's pixel
	// (x, y); `clip` (NULL: none) is in its own pixels, device pixel =
	// clip pixel - (clipX, clipY).
	struct Canvas {
		unsigned char* data;
		int stride, width, height;
		uint32_t pixel; // the opaque colour as stored (0xff, red, green, blue)
		const cairo_region_t* clip;
		int32_t clipX, clipY;
		// False: draw only when Cairo would draw the glyphs uncut (the clip
		// and the image hold their boxes); the images then go whole into
		// the image, as Cairo's do. True: draw the text as if nothing cut
		// it, keeping only the pixels in the clip, the image and `limit`
		// (device pixels, edges included), which must hold the boxes.
		bool whole;
		int32_t limit[4];
	};
	// Device pixels written, edges included (`any` false: none).
	struct Written {
		bool any = false;
		int32_t left = 0, top = 0, right = -1, bottom = -1;
	};

	// Draws `count` glyphs in order; false, with nothing drawn, when
	// Cairo's result cannot be had this way (see above).
	static bool Draw(const Canvas& canvas, const Placed* glyphs, size_t count, Written* written);
};

} // namespace kit
