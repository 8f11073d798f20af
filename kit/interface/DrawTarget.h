// kit::DrawTarget: where one view's Draw lands during an update pass: the
// window's surface, the region of window pixels the pass repaints for the
// view (the clip) and the view's origin in window pixels. The drawing calls
// ask it whether a shape can touch the clip at all, so that one that cannot
// returns before Cairo is asked anything, and opaque solid rectangles are
// written straight into the surface's pixels, one piece per clip rectangle,
// instead of going through a Cairo path and a clip of many thin rectangles.
// The Cairo clip itself is made only when a call really needs Cairo: a
// Draw whose calls all miss the region or are plain fills never builds it.
//
// Made by WindowCanvas::PaintView on its stack for one Draw call; the
// region and the context outlive it. Used only in the window's thread,
// with the window locked.
#pragma once

#include <string_view>

#include "GraphicsDefs.h"
#include "SupportDefs.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_region cairo_region_t;

namespace kit {

class FontFace;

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
	// True when every pixel of `pixels` lies in the region and in the
	// surface, on either path.
	bool Holds(const Pixels& pixels) const;
	// True when some pixel of `pixels` lies in the region, on either path.
	bool Touches(const Pixels& pixels) const;
	// True when opaque fills may be written straight into the surface.
	bool CanFillDirectly() const { return fPath == DrawPath::kShortcuts && fData != nullptr; }
	// Writes `color` (opaque) into the pixels of `rects` that lie in the
	// region, as Cairo would with an opaque source: CanFillDirectly only.
	void FillOpaque(const Pixels* rects, int count, rgb_color color);
	// True when the surface's pixels can be read and written directly (an
	// RGB24 image), on either path.
	bool HasPixels() const { return fData != nullptr; }
	// Copies the surface's pixels under `pixels` into `data`: RGB24 rows
	// of `stride` bytes, the first pixel `pixels`' top left. Those outside
	// the surface are left as they are. HasPixels only.
	void ReadPixels(const Pixels& pixels, unsigned char* data, int stride);
	// Writes the pixels of `data` (laid out as ReadPixels lays them) that
	// lie in the region and the surface back into the surface. HasPixels
	// only.
	void WritePixels(const Pixels& pixels, const unsigned char* data, int stride);
	// Draws `text` in `face` with its pen at (x, y) (view coordinates) in
	// the opaque `color`, straight into the surface's pixels, with the bytes
	// Cairo would give through Context() (FontFace::DrawDirect). With no
	// `whole`, only when Cairo would draw it uncut; with `whole` (view
	// pixels that hold every pixel the text may ink), as if nothing cut it,
	// then kept to the region's pixels within `whole`: what TextScratch
	// gives. False, with nothing drawn, when it cannot: then Cairo must
	// draw it. The context's clip is taken to be the region's (Draw adds
	// none of its own). CanFillDirectly only.
	bool DrawText(FontFace* face, std::string_view text, double x, double y, rgb_color color,
	              const Pixels* whole, float* width);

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
