// kit::DrawTarget: where one view's Draw lands during an update pass: the
// window's surface, the region of window pixels the pass repaints for the
// view (the clip) and the view's origin in window pixels. The drawing calls
// ask it whether a shape can touch the clip at all, so that one that cannot
// returns before Cairo is asked anything, and opaque solid rectangles are
// written straight into the surface's pixels, one piece per clip rectangle,
// instead of going through a Cairo path and a clip of many thin rectangles.
// The Cairo clip itself is made only when a call really needs Cairo: a
// Draw whose calls all miss the region or are plain fills never builds it.
// Text in an opaque colour is blended in the same way, from the coverage of
// its glyphs (kit::GlyphCache), with the arithmetic Cairo's image backend
// uses (pixman's OVER of a solid colour through an A8 mask).
//
// Made by WindowCanvas::PaintView on its stack for one Draw call; the
// region and the context outlive it. Used only in the window's thread,
// with the window locked.
#pragma once

#include "GraphicsDefs.h"
#include "SupportDefs.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_region cairo_region_t;

namespace kit {

// Which way the drawing calls of an update pass go: with the shortcuts
// (culling and direct fills), or everything through Cairo (what the
// shortcuts must match pixel for pixel; for tests).
enum class DrawPath { kShortcuts, kCairoOnly };

class DrawTarget {
public:
	// Pixels, edges included, in the view's coordinates (whole pixels).
	struct Pixels {
		int32 left, top, right, bottom;
	};

	// `cr` draws in the view's coordinates (its origin at `originX`,
	// `originY` window pixels) and has no clip yet; `region` (window
	// pixels) is what the pass repaints for the view; surface pixel (0, 0)
	// is window pixel (`surfaceX`, `surfaceY`).
	DrawTarget(cairo_t* cr, cairo_surface_t* surface, const cairo_region_t* region, int32 originX,
	           int32 originY, int32 surfaceX, int32 surfaceY, DrawPath path);

	// The context, clipped to the region (the clip is made on first use).
	cairo_t* Context();

	// False when no pixel of `pixels` lies in the region. Always true on
	// the Cairo-only path, so that everything goes through Cairo.
	bool MayTouch(const Pixels& pixels) const;
	// True when opaque fills may be written straight into the surface.
	bool CanFillDirectly() const { return fPath == DrawPath::kShortcuts && fData != nullptr; }
	// Writes `color` (opaque) into the pixels of `rects` that lie in the
	// region, as Cairo would with an opaque source: CanFillDirectly only.
	void FillOpaque(const Pixels* rects, int count, rgb_color color);

	// A glyph's coverage, `width` x `height` bytes row by row, with its top
	// left pixel at surface pixel (`x`, `y`).
	struct Coverage {
		const uint8* bytes;
		int32 width, height;
		int64 x, y;
	};
	// True when what `cr` would draw now with cairo_show_glyphs may instead
	// be blended by BlendCoverage: `cr` draws on this target's surface with
	// a translation only (`*deviceX`, `*deviceY`: the device position of
	// user (0, 0)), its clip is the region, and its source is an opaque
	// solid colour under OVER (`*pixel`: that colour as the surface holds
	// it). CanFillDirectly only.
	bool CanBlendText(cairo_t* cr, uint32* pixel, double* deviceX, double* deviceY) const;
	// True when device point (x, y) lies within `margin` pixels of the
	// part of the region in the surface: Cairo drops glyphs placed further
	// away before it finds a text's box.
	bool NearRegion(double x, double y, double margin) const;
	// Composites `pixel` (opaque) through each coverage as Cairo's
	// cairo_show_glyphs does for OVER onto x8r8g8b8 (pixman's arithmetic),
	// clipped as Cairo clips it: `box` (surface pixels, edges included) is
	// the text's box, the glyphs' boxes put together, which may be smaller
	// than their coverage; when the region holds all of the box (even
	// where it leaves the surface), Cairo draws the glyphs unclipped, else
	// only into the region within the box. A pixel covered
	// by two glyphs is the caller's to avoid (Cairo adds their coverage
	// first).
	void BlendCoverage(const Coverage* glyphs, int count, uint32 pixel, const Pixels& box);

private:
	cairo_t* fContext;
	cairo_surface_t* fSurface;
	const cairo_region_t* fRegion;
	int32 fOriginX, fOriginY;   // the view's origin, window pixels
	int32 fSurfaceX, fSurfaceY; // window pixel of surface pixel (0, 0)
	DrawPath fPath;
	bool fClipped = false;
	unsigned char* fData = nullptr; // the surface's RGB24 pixels
	int fStride = 0, fWidth = 0, fHeight = 0;
	int32 fExtentsLeft = 0, fExtentsTop = 0, fExtentsRight = -1, fExtentsBottom = -1;
};

} // namespace kit
