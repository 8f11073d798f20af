// BView's drawing operations, on Cairo. Coordinates are rounded to whole
// pixels (WindowCanvas.h: PixelOf); shapes are drawn without antialiasing
// as whole-pixel rectangles or, for one-pixel lines, pixel by pixel
// (Bresenham), so that their pixels are exact. Text goes through
// kit::FontFace and is antialiased.
//
// In an update pass each call first asks the pass's DrawTarget whether its
// pixels (for text: a generous box around it, then the pixels its glyphs
// ink) can touch what the pass repaints, and returns at once when not;
// rectangles in an opaque solid colour are written into the surface without
// Cairo. Both give the pixels Cairo would (tests/kit/interface/
// DrawPathTest.cpp compares them). Text that the region cuts is drawn as
// if nothing cut it (kit::TextScratch). Text in an opaque colour that
// Cairo would draw from single glyphs goes straight into the pixels too
// (DrawTarget::DrawText), with the same bytes, cut or not.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "Bitmap.h"
#include "DrawTarget.h"
#include "FontFace.h"
#include "TextScratch.h"
#include "View.h"
#include "Window.h"
#include "WindowCanvas.h"

using kit::PixelOf;
using Pixels = kit::DrawTarget::Pixels;

// The drawing context of one operation: the window's update-pass context
// while Draw runs (through its DrawTarget, which also tells what the pass
// repaints), else a context made for this operation, whose damage is
// reported to the window when the operation ends.
class BViewDrawScope {
public:
	explicit BViewDrawScope(const BView* view) : fView(view)
	{
		fTarget = view->fTarget;
		fContext = view->fCanvas;
		if (fTarget || fContext || !view->fWindow)
			return;
		fContext =
		        view->fWindow->Canvas_()->CreateLooseContext(const_cast<BView*>(view), &fLooseArea);
		fLoose = fContext != nullptr;
	}
	~BViewDrawScope()
	{
		if (!fLoose)
			return;
		cairo_destroy(fContext);
		fView->fWindow->Canvas_()->AddDamage(fLooseArea);
	}
	// False when nothing drawn now can be seen.
	bool CanDraw() const { return fTarget || fContext; }
	// False when `pixels` (view coordinates) lie outside all that the
	// current pass repaints: a call that would only draw there returns
	// before it asks Cairo anything.
	bool MayTouch(const kit::DrawTarget::Pixels& pixels) const
	{
		return !fTarget || fTarget->MayTouch(pixels);
	}
	// False when the pass's clip or surface cuts `pixels` (view
	// coordinates); a context made for one operation counts as whole.
	bool Holds(const kit::DrawTarget::Pixels& pixels) const
	{
		return !fTarget || fTarget->Holds(pixels);
	}
	// True when the pass repaints some pixel of `pixels` (view
	// coordinates), on either drawing path.
	bool Touches(const kit::DrawTarget::Pixels& pixels) const
	{
		return fTarget && fTarget->Touches(pixels);
	}
	// The update pass's target, or NULL for a context made for one
	// operation.
	kit::DrawTarget* Target() const { return fTarget; }
	// The update pass's target when opaque fills may go straight into its
	// pixels, else NULL.
	kit::DrawTarget* DirectTarget() const
	{
		return fTarget && fTarget->CanFillDirectly() ? fTarget : nullptr;
	}
	cairo_t* Context() { return fTarget ? fTarget->Context() : fContext; }

private:
	const BView* fView;
	kit::DrawTarget* fTarget = nullptr;
	cairo_t* fContext = nullptr;
	bool fLoose = false;
	BRect fLooseArea;
};

namespace {

bool IsTransparent(rgb_color c)
{
	return c.red == B_TRANSPARENT_COLOR.red && c.green == B_TRANSPARENT_COLOR.green &&
	       c.blue == B_TRANSPARENT_COLOR.blue && c.alpha == B_TRANSPARENT_COLOR.alpha;
}

// Sets the source for a shape or text in `color` under `mode`; false when
// the mode draws nothing for this colour.
bool SetColorSource(cairo_t* cr, rgb_color color, drawing_mode mode)
{
	double alpha = 1.0;
	cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
	switch (mode) {
		case B_OP_ALPHA:
			alpha = color.alpha / 255.0;
			break;
		case B_OP_OVER:
			if (IsTransparent(color))
				return false;
			break;
		case B_OP_INVERT:
			cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
			cairo_set_source_rgb(cr, 1, 1, 1);
			return true;
		default:
			break;
	}
	cairo_set_source_rgba(cr, color.red / 255.0, color.green / 255.0, color.blue / 255.0, alpha);
	return alpha > 0.0;
}

// The source for a pattern: solid high or low colour, or an 8 x 8 tile.
bool SetPatternSource(cairo_t* cr, const pattern& p, rgb_color high, rgb_color low,
                      drawing_mode mode)
{
	if (mode == B_OP_ERASE)
		return SetColorSource(cr, low, B_OP_COPY);
	if (p == B_SOLID_HIGH)
		return SetColorSource(cr, high, mode);
	if (p == B_SOLID_LOW)
		return SetColorSource(cr, low, mode);
	cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
	uint8* data = cairo_image_surface_get_data(tile);
	int stride = cairo_image_surface_get_stride(tile);
	cairo_surface_flush(tile);
	for (int y = 0; y < 8; y++) {
		for (int x = 0; x < 8; x++) {
			rgb_color c = (p.data[y] & (0x80 >> x)) ? high : low;
			uint8 a = mode == B_OP_ALPHA ? c.alpha : 255;
			uint32 pixel = (uint32(a) << 24) | (uint32(c.red * a / 255) << 16) |
			               (uint32(c.green * a / 255) << 8) | uint32(c.blue * a / 255);
			memcpy(data + y * stride + x * 4, &pixel, 4);
		}
	}
	cairo_surface_mark_dirty(tile);
	cairo_pattern_t* source = cairo_pattern_create_for_surface(tile);
	cairo_pattern_set_extend(source, CAIRO_EXTEND_REPEAT);
	cairo_pattern_set_filter(source, CAIRO_FILTER_NEAREST);
	cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
	cairo_set_source(cr, source);
	cairo_pattern_destroy(source);
	cairo_surface_destroy(tile);
	return true;
}

// Adds the pixel rectangle from (l, t) to (r, b), edges included.
void AddPixels(cairo_t* cr, int32 l, int32 t, int32 r, int32 b)
{
	if (r < l || b < t)
		return;
	cairo_rectangle(cr, l, t, double(r) - l + 1, double(b) - t + 1);
}

// The colour that `p` under `mode` puts on every pixel it covers, whatever
// lay there (an opaque solid colour); false when it blends, inverts, tiles
// or paints nothing: then only Cairo knows the result.
bool OpaqueSolid(const pattern& p, rgb_color high, rgb_color low, drawing_mode mode,
                 rgb_color* color)
{
	if (mode == B_OP_ERASE) {
		*color = low;
		return true;
	}
	if (p == B_SOLID_HIGH)
		*color = high;
	else if (p == B_SOLID_LOW)
		*color = low;
	else
		return false;
	switch (mode) {
		case B_OP_INVERT:
			return false;
		case B_OP_ALPHA:
			return color->alpha == 255;
		case B_OP_OVER:
			return !IsTransparent(*color);
		default:
			return true;
	}
}

// `pixels` grown by `margin` on every side, held within what 32 bits take.
int32 HeldIn32Bits(int64 value)
{
	return int32(std::clamp<int64>(value, -2000000000, 2000000000));
}

Pixels Grown(int64 left, int64 top, int64 right, int64 bottom, int64 margin)
{
	return Pixels{HeldIn32Bits(left - margin), HeldIn32Bits(top - margin),
	              HeldIn32Bits(right + margin), HeldIn32Bits(bottom + margin)};
}

// Fills `rects` (whole pixels, edges included) with `p`: straight into the
// pass's pixels when it paints them opaque, else through Cairo. Rectangles
// outside what the pass repaints are left out.
void FillPixels(BViewDrawScope& scope, Pixels* rects, int count, const pattern& p, rgb_color high,
                rgb_color low, drawing_mode mode)
{
	int kept = 0;
	for (int i = 0; i < count; i++) {
		if (rects[i].right >= rects[i].left && rects[i].bottom >= rects[i].top &&
		    scope.MayTouch(rects[i]))
			rects[kept++] = rects[i];
	}
	if (kept == 0)
		return;
	rgb_color color;
	kit::DrawTarget* direct = scope.DirectTarget();
	if (direct && OpaqueSolid(p, high, low, mode, &color)) {
		direct->FillOpaque(rects, kept, color);
		return;
	}
	cairo_t* cr = scope.Context();
	cairo_save(cr);
	cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
	if (SetPatternSource(cr, p, high, low, mode)) {
		for (int i = 0; i < kept; i++)
			AddPixels(cr, rects[i].left, rects[i].top, rects[i].right, rects[i].bottom);
		cairo_fill(cr);
	}
	cairo_restore(cr);
}

} // namespace

void BView::FillShape(BRect rect, const ::pattern& p, bool outline)
{
	BViewDrawScope scope(this);
	if (!scope.CanDraw())
		return;
	int32 l = PixelOf(rect.left), t = PixelOf(rect.top);
	int32 r = PixelOf(rect.right), b = PixelOf(rect.bottom);
	if (r < l || b < t || !scope.MayTouch(Pixels{l, t, r, b}))
		return;
	Pixels rects[4];
	int count = 0;
	if (!outline || r - l < 2 || b - t < 2) {
		rects[count++] = Pixels{l, t, r, b};
	} else {
		int32 w = std::max<int32>(1, PixelOf(fState.penSize));
		w = std::min<int32>(w, std::min(r - l + 1, b - t + 1) / 2);
		rects[count++] = Pixels{l, t, r, t + w - 1};
		rects[count++] = Pixels{l, b - w + 1, r, b};
		rects[count++] = Pixels{l, t + w, l + w - 1, b - w};
		rects[count++] = Pixels{r - w + 1, t + w, r, b - w};
	}
	FillPixels(scope, rects, count, p, fState.high, fState.low, fState.mode);
}

void BView::FillRect(BRect rect, ::pattern p)
{
	FillShape(rect, p, false);
}

void BView::StrokeRect(BRect rect, ::pattern p)
{
	FillShape(rect, p, true);
}

void BView::StrokeLine(BPoint end, ::pattern p)
{
	StrokeLine(fState.pen, end, p);
}

void BView::StrokeLine(BPoint start, BPoint end, ::pattern p)
{
	fState.pen = end;
	BViewDrawScope scope(this);
	if (!scope.CanDraw())
		return;
	int32 x0 = PixelOf(start.x), y0 = PixelOf(start.y);
	int32 x1 = PixelOf(end.x), y1 = PixelOf(end.y);
	const bool thin = fState.penSize <= 1.5f;
	// A wide pen reaches half its size beyond the ends (square caps) and
	// to each side.
	const int64 reach = thin ? 0 : int64(std::min(1e9, std::ceil(double(fState.penSize)))) + 1;
	if (!scope.MayTouch(Grown(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1),
	                          std::max(y0, y1), reach)))
		return;
	if (thin) {
		// Bresenham, both ends included; runs of a row become one rectangle.
		std::vector<Pixels> runs;
		int64 dx = std::abs(int64(x1) - x0), dy = -std::abs(int64(y1) - y0);
		int32 sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
		int64 error = dx + dy;
		int32 runStart = x0;
		// Lines far outside the view are cut to a sane length first.
		int64 steps = 0;
		const int64 kMaxSteps = 1 << 16;
		while (steps++ < kMaxSteps) {
			bool last = x0 == x1 && y0 == y1;
			int64 e2 = 2 * error;
			bool stepX = e2 >= dy, stepY = e2 <= dx;
			if (last || stepY)
				runs.push_back(Pixels{std::min(runStart, x0), y0, std::max(runStart, x0), y0});
			if (last)
				break;
			if (stepX) {
				error += dy;
				x0 += sx;
			}
			if (stepY) {
				error += dx;
				y0 += sy;
				runStart = x0;
			}
		}
		FillPixels(scope, runs.data(), static_cast<int>(runs.size()), p, fState.high, fState.low,
		           fState.mode);
		return;
	}
	cairo_t* cr = scope.Context();
	cairo_save(cr);
	cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
	if (SetPatternSource(cr, p, fState.high, fState.low, fState.mode)) {
		cairo_set_line_width(cr, fState.penSize);
		cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
		cairo_move_to(cr, x0 + 0.5, y0 + 0.5);
		cairo_line_to(cr, x1 + 0.5, y1 + 0.5);
		cairo_stroke(cr);
	}
	cairo_restore(cr);
}

void BView::StrokeEllipse(BRect rect, ::pattern p)
{
	BViewDrawScope scope(this);
	if (!scope.CanDraw() || !rect.IsValid())
		return;
	const int64 reach = int64(std::min(1e9, std::ceil(std::max(1.0, double(fState.penSize))))) + 1;
	if (!scope.MayTouch(Grown(PixelOf(rect.left), PixelOf(rect.top), PixelOf(rect.right),
	                          PixelOf(rect.bottom), reach)))
		return;
	cairo_t* cr = scope.Context();
	cairo_save(cr);
	if (SetPatternSource(cr, p, fState.high, fState.low, fState.mode)) {
		double w = PixelOf(rect.right) - PixelOf(rect.left),
		       h = PixelOf(rect.bottom) - PixelOf(rect.top);
		cairo_translate(cr, PixelOf(rect.left) + 0.5 + w / 2, PixelOf(rect.top) + 0.5 + h / 2);
		cairo_scale(cr, std::max(w, 0.5) / 2, std::max(h, 0.5) / 2);
		cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
		cairo_identity_matrix(cr);
		cairo_set_line_width(cr, std::max(1.0f, fState.penSize));
		cairo_stroke(cr);
	}
	cairo_restore(cr);
}

void BView::FillEllipse(BRect rect, ::pattern p)
{
	BViewDrawScope scope(this);
	if (!scope.CanDraw() || !rect.IsValid())
		return;
	if (!scope.MayTouch(Grown(PixelOf(rect.left), PixelOf(rect.top), PixelOf(rect.right),
	                          PixelOf(rect.bottom), 1)))
		return;
	cairo_t* cr = scope.Context();
	cairo_save(cr);
	if (SetPatternSource(cr, p, fState.high, fState.low, fState.mode)) {
		double l = PixelOf(rect.left), t = PixelOf(rect.top);
		double w = PixelOf(rect.right) - l + 1, h = PixelOf(rect.bottom) - t + 1;
		cairo_translate(cr, l + w / 2, t + h / 2);
		cairo_scale(cr, w / 2, h / 2);
		cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
		cairo_fill(cr);
	}
	cairo_restore(cr);
}

// --- text --------------------------------------------------------------------

namespace {

// True when every character of `text` is a letter, digit or sign of the
// alphabets below U+0530 (Latin, Greek, Cyrillic), none of them a control
// or a combining mark: their glyphs keep near the font's ascent and
// descent. Combining marks stack without limit, and other scripts come from
// fallback faces of other heights; text with those is never culled.
bool KeepsNearItsLine(std::string_view text)
{
	for (size_t i = 0; i < text.size(); i++) {
		const uint8 byte = static_cast<uint8>(text[i]);
		if (byte < 0x80) {
			if (byte < 0x20 || byte == 0x7f)
				return false;
			continue;
		}
		// Two-byte sequences only: U+0080 to U+07FF.
		if ((byte & 0xe0) != 0xc0 || i + 1 >= text.size())
			return false;
		const uint8 next = static_cast<uint8>(text[i + 1]);
		if ((next & 0xc0) != 0x80)
			return false;
		const uint32 code = (uint32(byte & 0x1f) << 6) | (next & 0x3f);
		if (code < 0xa0 || code >= 0x530 || (code >= 0x300 && code <= 0x36f) ||
		    (code >= 0x483 && code <= 0x489))
			return false;
		i++;
	}
	return true;
}

// The box a text `width` wide drawn at `location` stays in: the font's
// ascent and descent and the text's width, grown on every side by a quarter
// of a line height and a pixel, which the glyphs of the alphabets
// KeepsNearItsLine takes (capitals with two marks above, italic and bold
// overhangs) stay within in the installed faces; `loose` grows it by a
// quarter of a line more, for culling. Other text (marks stacked without
// limit, fallback faces of other heights) is given two lines more on every
// side, which holds what real text draws. With a negative `width` the box
// spans every column (its rows alone can be tried without a width).
Pixels TextBox(kit::FontFace* face, BPoint location, float width, bool nearItsLine, bool loose)
{
	const font_height& height = face->Height();
	const double line = std::clamp(
	        std::ceil(double(height.ascent) + height.descent + height.leading), 0.0, 1e6);
	const int64 margin = int64(std::ceil(line / (loose ? 2 : 4))) + (loose ? 2 : 1) +
	                     (nearItsLine ? 0 : 2 * int64(line));
	const int64 baseline = int64(PixelOf(location.y)) + 1;
	const int64 above = int64(std::clamp(std::ceil(double(height.ascent)), 0.0, 1e6));
	const int64 below = int64(std::clamp(std::ceil(double(height.descent)), 0.0, 1e6));
	const int64 left = PixelOf(location.x);
	const int64 right = width < 0 ? 2000000000 : std::max<int64>(left, PixelOf(location.x + width));
	return Grown(left, baseline - above, right, baseline + below, margin);
}

// What `text` at (x, y) may ink, in view pixels: the very pixels when the
// font knows them, else its outlines' box with two rows to spare above and
// one below and beside it (what hinting moves them by; measured over the
// installed faces, tests/kit/interface/FontTest.cpp). `outlines`: that and
// the outlines' own box with a pixel to spare on every side, which holds
// the box Cairo bounds its drawing by when a clip or the surface's edge
// cuts that. False when the text inks nothing.
bool InkedPixels(kit::FontFace* face, std::string_view text, double x, double y, Pixels* inked,
                 Pixels* outlines)
{
	kit::FontFace::Ink ink;
	if (!face->InkOf(text, x, y, &ink))
		return false;
	const auto whole = [](double v, bool up) {
		v = std::clamp(v, -1e9, 1e9);
		return int64(up ? std::ceil(v) : std::floor(v));
	};
	const int64 left = whole(ink.left, false) - 1, right = whole(ink.right, true);
	const int64 top = whole(ink.top, false) - 1, bottom = whole(ink.bottom, true);
	if (!ink.exact) {
		*inked = Pixels{HeldIn32Bits(left), HeldIn32Bits(top - 1), HeldIn32Bits(right),
		                HeldIn32Bits(bottom)};
		*outlines = *inked;
		return true;
	}
	*inked = Pixels{HeldIn32Bits(ink.pixelLeft), HeldIn32Bits(ink.pixelTop),
	                HeldIn32Bits(ink.pixelRight), HeldIn32Bits(ink.pixelBottom)};
	*outlines = Pixels{HeldIn32Bits(std::min(left, ink.pixelLeft)),
	                   HeldIn32Bits(std::min(top, ink.pixelTop)),
	                   HeldIn32Bits(std::max(right, ink.pixelRight)),
	                   HeldIn32Bits(std::max(bottom, ink.pixelBottom))};
	return true;
}

// Cairo (with the fonts' unhinted metrics) loses the pixels that hinting
// moves a glyph's outline past its box (the tops of letters and of the
// marks above capitals) whenever the clip or the surface cuts the text's
// glyphs: the same text would then be drawn otherwise in a repaint of part
// of a view than in a repaint of all of it. So a text is drawn straight
// only when the region holds its box, or the outlines' box and its pixels,
// or none of its pixels (on the Cairo-only path, which draws what the
// shortcuts cull); otherwise it is drawn whole through a scratch copy of
// the pixels under the outlines' box and its pixels, a pixel more on every
// side (kit::TextScratch: no edge of the scratch image may cut the box
// Cairo bounds the text by either).
enum class TextWay { kCulled, kStraight, kThroughScratch };

TextWay WayOfText(const BViewDrawScope& scope, const Pixels& box, kit::FontFace* face,
                  std::string_view text, double x, double y, Pixels* scratch)
{
	if (scope.Holds(box))
		return TextWay::kStraight;
	Pixels inked, outlines;
	if (!InkedPixels(face, text, x, y, &inked, &outlines))
		return TextWay::kStraight; // it inks nothing
	if (!scope.MayTouch(inked))
		return TextWay::kCulled;
	if (scope.Holds(outlines) || !scope.Touches(inked))
		return TextWay::kStraight;
	*scratch = Grown(outlines.left, outlines.top, outlines.right, outlines.bottom, 1);
	return TextWay::kThroughScratch;
}

// What a text's source (SetColorSource's, for `mode`; B_OP_INVERT draws
// text as B_OP_COPY) does to the pixels under its glyphs: nothing (a
// transparent colour OVER, or no alpha), an opaque colour (which the
// pass's pixels can take straight: DrawTarget::DrawText), or a blend.
enum class TextInk { kNone, kOpaque, kBlended };

TextInk InkOfText(rgb_color color, drawing_mode mode)
{
	switch (mode) {
		case B_OP_ALPHA:
			return color.alpha == 0     ? TextInk::kNone
			       : color.alpha == 255 ? TextInk::kOpaque
			                            : TextInk::kBlended;
		case B_OP_OVER:
			return IsTransparent(color) ? TextInk::kNone : TextInk::kOpaque;
		default:
			return TextInk::kOpaque;
	}
}

} // namespace

void BView::DrawStringInternal(const char* string, int32 length, BPoint location)
{
	if (!string)
		return;
	size_t bytes = length < 0 ? strlen(string) : strnlen(string, static_cast<size_t>(length));
	std::string_view text(string, bytes);
	kit::FontFace* face = fState.font.Face_();
	BViewDrawScope scope(this);
	// Text that KeepsNearItsLine is culled by its box, the rows first: a
	// text far from every repainted row needs no width. Other text goes on
	// to its ink.
	const bool nearItsLine = KeepsNearItsLine(text);
	if (!scope.CanDraw() ||
	    (nearItsLine && !scope.MayTouch(TextBox(face, location, -1, true, true)))) {
		fState.pen = BPoint(location.x + face->Width(text), location.y);
		return;
	}
	const float textWidth = face->Width(text);
	if (nearItsLine && !scope.MayTouch(TextBox(face, location, textWidth, true, true))) {
		fState.pen = BPoint(location.x + textWidth, location.y);
		return;
	}
	rgb_color color = fState.high;
	drawing_mode mode = fState.mode == B_OP_ERASE ? B_OP_COPY : fState.mode;
	if (fState.mode == B_OP_ERASE)
		color = fState.low;
	if (mode == B_OP_INVERT)
		mode = B_OP_COPY;
	const TextInk ink = InkOfText(color, mode);
	// The glyphs stand on pixel row y: their baseline runs along the bottom
	// edge of that row (a one-pixel line at y would cover the row the
	// letters stand in). x is exact: the text starts at the point.
	const double x = location.x, y = PixelOf(location.y) + 1.0;
	Pixels scratch;
	const TextWay way =
	        ink == TextInk::kNone
	                ? TextWay::kCulled
	                : WayOfText(scope, TextBox(face, location, textWidth, nearItsLine, false), face,
	                            text, x, y, &scratch);
	float width = textWidth;
	// A text the region cuts goes straight in only as TextScratch would
	// draw it (as if whole); one too large for that is Cairo's.
	kit::DrawTarget* direct = ink == TextInk::kOpaque && (way != TextWay::kThroughScratch ||
	                                                      kit::TextScratch::Fits(scratch))
	                                  ? scope.DirectTarget()
	                                  : nullptr;
	if (way != TextWay::kCulled &&
	    !(direct &&
	      direct->DrawText(face, text, x, y, color,
	                       way == TextWay::kThroughScratch ? &scratch : nullptr, &width))) {
		cairo_t* cr = scope.Context();
		cairo_save(cr);
		SetColorSource(cr, color, mode);
		if (way != TextWay::kThroughScratch ||
		    !kit::TextScratch::Draw(*scope.Target(), cr, scratch, face, text, x, y, &width))
			width = face->Draw(cr, text, x, y);
		cairo_restore(cr);
	}
	fState.pen = BPoint(location.x + width, location.y);
}

void BView::DrawString(const char* string, escapement_delta*)
{
	DrawStringInternal(string, -1, fState.pen);
}

void BView::DrawString(const char* string, BPoint location, escapement_delta*)
{
	DrawStringInternal(string, -1, location);
}

void BView::DrawString(const char* string, int32 length, escapement_delta*)
{
	DrawStringInternal(string, length < 0 ? 0 : length, fState.pen);
}

void BView::DrawString(const char* string, int32 length, BPoint location, escapement_delta*)
{
	DrawStringInternal(string, length < 0 ? 0 : length, location);
}

// --- bitmaps -----------------------------------------------------------------

void BView::DrawBitmapInternal(const BBitmap* bitmap, BRect source, BRect destination)
{
	if (!bitmap || !bitmap->IsValid())
		return;
	BViewDrawScope scope(this);
	if (!scope.CanDraw())
		return;
	BRect bounds = bitmap->Bounds();
	int32 bw = PixelOf(bounds.right) - PixelOf(bounds.left) + 1;
	int32 bh = PixelOf(bounds.bottom) - PixelOf(bounds.top) + 1;
	// Source pixels relative to the bitmap's left top, clipped to it.
	int32 sl = std::max<int32>(0, PixelOf(source.left - bounds.left));
	int32 st = std::max<int32>(0, PixelOf(source.top - bounds.top));
	int32 sr = std::min<int32>(bw - 1, PixelOf(source.right - bounds.left));
	int32 sb = std::min<int32>(bh - 1, PixelOf(source.bottom - bounds.top));
	int32 dl = PixelOf(destination.left), dt = PixelOf(destination.top);
	int32 dr = PixelOf(destination.right), db = PixelOf(destination.bottom);
	if (sr < sl || sb < st || dr < dl || db < dt || !scope.MayTouch(Pixels{dl, dt, dr, db}))
		return;
	cairo_t* cr = scope.Context();
	int32 sw = sr - sl + 1, sh = sb - st + 1;

	// The source part as premultiplied ARGB, by the drawing mode: copy draws
	// every pixel opaque, over skips transparent ones, alpha blends.
	cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sw, sh);
	if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
		cairo_surface_destroy(image);
		return;
	}
	cairo_surface_flush(image);
	uint8* data = cairo_image_surface_get_data(image);
	int stride = cairo_image_surface_get_stride(image);
	color_space space = bitmap->ColorSpace();
	for (int32 y = 0; y < sh; y++) {
		uint32* row = reinterpret_cast<uint32*>(data + int64(y) * stride);
		for (int32 x = 0; x < sw; x++) {
			rgb_color c = bitmap->PixelAt(sl + x, st + y);
			uint32 a;
			switch (fState.mode) {
				case B_OP_ALPHA:
					a = c.alpha;
					if (space == B_CMAP8 && IsTransparent(c))
						a = 0;
					break;
				case B_OP_OVER:
				case B_OP_ERASE:
				case B_OP_SELECT:
					a = (IsTransparent(c) || (space == B_RGBA32 && c.alpha == 0)) ? 0 : 255;
					break;
				default:
					a = 255;
					break;
			}
			row[x] = (a << 24) | ((c.red * a / 255) << 16) | ((c.green * a / 255) << 8) |
			         (c.blue * a / 255);
		}
	}
	cairo_surface_mark_dirty(image);

	cairo_save(cr);
	cairo_rectangle(cr, dl, dt, double(dr) - dl + 1, double(db) - dt + 1);
	cairo_clip(cr);
	cairo_translate(cr, dl, dt);
	cairo_scale(cr, (double(dr) - dl + 1) / sw, (double(db) - dt + 1) / sh);
	cairo_set_source_surface(cr, image, 0, 0);
	cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
	cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
	cairo_paint(cr);
	cairo_restore(cr);
	cairo_surface_destroy(image);
}

void BView::DrawBitmapAsync(const BBitmap* bitmap, BPoint where)
{
	if (!bitmap)
		return;
	BRect bounds = bitmap->Bounds();
	DrawBitmapInternal(bitmap, bounds, bounds.OffsetToCopy(where.x, where.y));
}

void BView::DrawBitmapAsync(const BBitmap* bitmap, BRect source, BRect destination)
{
	DrawBitmapInternal(bitmap, source, destination);
}

void BView::DrawBitmapAsync(const BBitmap* bitmap, BRect destination)
{
	if (bitmap)
		DrawBitmapInternal(bitmap, bitmap->Bounds(), destination);
}

void BView::DrawBitmapAsync(const BBitmap* bitmap)
{
	DrawBitmapAsync(bitmap, fState.pen);
}

void BView::DrawBitmap(const BBitmap* bitmap, BPoint where)
{
	DrawBitmapAsync(bitmap, where);
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect source, BRect destination)
{
	DrawBitmapAsync(bitmap, source, destination);
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect destination)
{
	DrawBitmapAsync(bitmap, destination);
}

void BView::DrawBitmap(const BBitmap* bitmap)
{
	DrawBitmapAsync(bitmap);
}
