// kit::TextScratch: draws a text whole, as if nothing cut it, into a copy
// of the window pixels under it, and copies the result back through the
// update pass's region. Cairo (with the fonts' unhinted metrics and slight
// hinting) loses the pixels that hinting moves a glyph past its outlines'
// box whenever the clip or the surface's edge cuts the text, so a repaint
// of part of a view would otherwise draw a text differently from a repaint
// of all of it.
//
// Each thread keeps one scratch image and its context, grown to the largest
// text it has drawn this way (a line of text: some tens of kilobytes), so
// that drawing through it allocates nothing once it has seen that size.
// Called from a window's thread during an update pass.
#pragma once

#include <string_view>

#include "DrawTarget.h"

typedef struct _cairo cairo_t;

namespace kit {

class FontFace;

class TextScratch {
public:
	// Draws `text` in `face` with its pen at (x, y) in `cr`'s user space
	// (the view's coordinates, drawn by `target`), with `cr`'s source,
	// operator, antialiasing and font options, where `area` (view pixels;
	// it must hold every pixel the text inks) lies in the region; returns
	// the text's width in `width`. False, with nothing drawn, when the
	// surface's pixels cannot be reached, `cr` is not a whole-pixel
	// translation or `area` is too large: the caller then draws straight.
	static bool Draw(DrawTarget& target, cairo_t* cr, const DrawTarget::Pixels& area,
	                 FontFace* face, std::string_view text, double x, double y, float* width);
	// False when `area` is too large for a scratch image: Draw then draws
	// nothing.
	static bool Fits(const DrawTarget::Pixels& area);
};

} // namespace kit
