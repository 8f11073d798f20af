// kit::WindowCanvas: the pixels of one window and their way to the display.
// It keeps an image surface for the window's visible part (the part of the
// frame that lies on the desktop, DisplayBackend::DesktopFrame; a window far
// taller than the screen gets a surface of at most the desktop's size), the
// region that needs drawing, the damage that needs presenting, and the
// window's native display window.
//
// An update pass draws the view tree over the dirty region (parents before
// children, each view clipped to itself and its ancestors, the view colour
// filled first) and then presents it. The surface keeps the pixels of every
// opaque leaf view drawn whole: when such a view only moved, or only lay
// under its parent's redraw, its pixels are copied from where they were
// instead of drawn again, and pixels that ended where they already were
// are not presented again. Passes are triggered by one update
// message in the window's queue, so the updates asked for while a batch of
// messages is handled are drawn and presented once, after that batch.
//
// Threads: owned by its BWindow; used only with the window locked.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "DisplayBackend.h"
#include "DrawTarget.h"
#include "Rect.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_region cairo_region_t;

class BView;
class BWindow;

namespace kit {

// The message that asks a window for an update pass.
enum : uint32 { kMsgWindowUpdate = '_UPD' };

class WindowCanvas {
public:
	explicit WindowCanvas(BWindow* window);
	~WindowCanvas();
	WindowCanvas(const WindowCanvas&) = delete;
	WindowCanvas& operator=(const WindowCanvas&) = delete;

	// The native window, made on first use (NULL when the display refused).
	DisplayWindow* Native();

	// The window moved or changed size (or the screen did): recomputes the
	// visible part; when it changed, the surface is remade and all of the
	// window is marked dirty.
	void FrameChanged();
	void SetShown(bool shown);
	// The window's frame changed while it is shown: the display gets the new
	// frame with the next presented pass, right before the pixels drawn for
	// it, so that no frame shows the old pixels in the new place.
	void DeferFrame();
	// Gives the display a deferred frame now; false when none was waiting.
	bool ApplyFrame();
	bool IsShown() const { return fShown; }

	// The window's visible part in window coordinates (integer pixels,
	// edges included; invalid when nothing shows).
	BRect VisibleArea() const { return fVisible; }
	cairo_surface_t* Surface() const { return fSurface; }

	// Marks `rect` (window coordinates) as needing a redraw.
	void Invalidate(BRect rect);
	void InvalidateAll();
	// Records that drawing outside an update pass changed `rect`.
	void AddDamage(BRect rect);
	// Presents `rect` again without drawing (an expose).
	void Expose(BRect rect);

	// The update message was handled (or the caller wants it now): draws the
	// dirty region and presents what changed.
	void Update();
	bool NeedsUpdate() const;
	// Called after each message the window handles: makes sure an update
	// message is queued while something is pending.
	void ScheduleUpdate();
	void UpdateMessageHandled() { fUpdatePosted = false; }
	// True while a pass draws (the views' Draw hooks run inside it).
	bool IsUpdating() const { return fUpdating; }

	// A drawing context for `view` outside an update pass: clipped to the
	// view's visible part, in view coordinates. NULL when nothing of the view
	// can be seen. The caller destroys it and reports the damage.
	cairo_t* CreateLooseContext(BView* view, BRect* visibleInWindow);

	// How the drawing calls of the next passes go (the shortcuts unless a
	// test asks for Cairo alone, to compare).
	void SetDrawPath(DrawPath path) { fDrawPath = path; }

	// The visible part of `view` in window coordinates (its bounds clipped
	// by every ancestor and the visible area).
	BRect VisibleRectOf(const BView* view) const;

	// `view` leaves the window: its kept pixels are forgotten.
	void Forget(BView* view);

private:
	void DrawTree(BView* view, cairo_region_t* region, BRect parentClip, cairo_t* cr);
	// Fills `region` (window pixels, within the view) with the view colour
	// and calls the view's Draw clipped to it; nothing when it is empty.
	void PaintView(BView* view, cairo_region_t* region, BRect pixels, cairo_t* cr);
	// A child whose pixels (window pixels, within its parent's) are
	// painted over whatever its parent paints there.
	struct Cover {
		BView* child;
		BRect rect;
	};
	// The children of `parent` that may show within `clip` when the
	// parent's (0, 0) lies at `origin` in the window, in order, appended to
	// `shown`. A pass asks this of a long column several times (the reuse
	// pass, what covers its parent, the draw pass); the answer of one walk
	// serves them all until a Draw hook runs, since only a hook can move,
	// hide, add or remove views during a pass.
	void CollectShown(const BView* parent, BPoint origin, BRect clip, std::vector<BView*>* shown);
	// Adds what `child` (a child of `view` that may show) covers of
	// `clip`: all of its pixels when it has a colour; when it has none and
	// `view` no Draw, those of its own children that have one.
	void AddCovers(const BView* view, BView* child, BRect clip, std::vector<Cover>* covers);
	// True when it presented (and flushed) anything.
	bool PresentRegion(cairo_region_t* region);
	// Before a pass: the views of the dirty region whose kept pixels can be
	// copied, with those pixels saved aside (fScratch).
	void FindReusable(BView* view, cairo_region_t* region, BRect parentClip);
	bool CanReuse(const BView* view, BRect pixels) const;
	// Where the surface's store holds pixels as they were drawn (window
	// coordinates): the visible part and the rows kept past its bottom.
	BRect HeldArea() const;
	// Copies the kept pixels of `view` to `pixels` within `mine`, and draws
	// the part of `mine` they do not cover (a view whose edges round to one
	// pixel more than when it was drawn).
	void Reuse(BView* view, BRect pixels, cairo_region_t* mine, cairo_t* cr);
	// After drawing `view` (whose drawn part was `mine`, its whole visible
	// part `clip`): keeps its pixels when they are all on the surface.
	void NoteDrawn(BView* view, BRect pixels, BRect clip, cairo_region_t* mine);
	// What the pass painted within `rect` after fPainted's first `index`
	// entries (over the pixels of a view copied then), as a new region;
	// NULL when nothing (most passes: views do not overlap).
	cairo_region_t* PaintedSince(size_t index, BRect rect) const;
	// After a pass over `region`: kept pixels that the pass painted over
	// are forgotten.
	void SweepKept(cairo_region_t* region);
	// Before presenting `region`: asks the display to move the pixels of
	// the views that only moved, in an order where no copy reads what
	// another wrote; takes what it moved out of `region`. Copies write
	// within `reach` (window coordinates): the display window's part as
	// it is when they are made.
	void CopyMoved(cairo_region_t* region, BRect reach);
	// Whether the frame waiting for the display keeps the window's place
	// and its visible part's origin and only adds to the visible part
	// (it grows at its right or bottom edge, or keeps its size), on a
	// display that keeps the pixels of a window grown so.
	bool GrowsInPlace() const;
	// The surface's pixels no longer are where the views were drawn.
	void NewEpoch();
	// Makes fSurface `width` × `height` pixels. The pixels live in a store
	// (fStore) with room for as many rows as the desktop has: a window
	// that grows at its bottom within it keeps its pixels where they are,
	// so a new panel neither allocates nor copies the window. `keep` asks
	// for the pixels at the same place to stay (the window's visible part
	// kept its origin). False when there is no memory for it.
	bool ResizeSurface(int width, int height, bool keep);
	void DropSurface();
	// fScratch, as wide and as tall as fStore; false when there is no
	// memory for it.
	bool PrepareScratch();

	BWindow* fWindow;
	std::unique_ptr<DisplayWindow> fNative;
	bool fNativeTried = false;
	cairo_surface_t* fSurface = nullptr; // the visible part, over fStore
	struct PixelStore {
		unsigned char* data = nullptr;
		size_t bytes = 0;
		int width = 0, rows = 0, stride = 0;
	};
	// Zeroed memory for `rows` rows of `width` pixels, mapped: pages become
	// resident only when written, so rows never used cost nothing.
	static bool MapStore(PixelStore& store, int width, int rows);
	static void UnmapStore(PixelStore& store);
	PixelStore fStore;                 // holds fSurface's pixels
	PixelStore fScratchStore;          // holds fScratch's pixels
	// Rows past the surface's bottom whose pixels the store still holds as
	// drawn: a window that got shorter keeps them (ResizeSurface), and the
	// views kept there can still be copied from there.
	int32 fSpareRows = 0;
	BRect fVisible;                    // window coordinates
	// The visible part as the display window last got it (window
	// coordinates): where the display holds pixels a copy can move.
	BRect fDisplayed;
	// The window's frame (screen coordinates) as the display window last
	// got it.
	BRect fAppliedFrame;
	cairo_region_t* fDirty = nullptr;  // window coordinates
	cairo_region_t* fDamage = nullptr; // drawn but not presented
	bool fShown = false;
	bool fUpdatePosted = false;
	bool fUpdating = false;

	uint64 fEpoch;                     // see BView::fDrawnEpoch
	uint64 fPass = 0;                  // update passes so far
	std::vector<BView*> fKept;         // views with kept pixels (may be stale)
	std::vector<BView*> fKeptThisPass; // drawn or copied whole in this pass
	struct Painted {
		const BView* view; // only compared, never followed
		BRect rect;        // window pixels
	};
	std::vector<Painted> fPainted;        // this pass: who painted where, in order
	cairo_surface_t* fScratch = nullptr;  // the kept pixels copied in a pass (as tall as fStore)
	cairo_region_t* fUnchanged = nullptr; // this pass: pixels copied onto themselves
	struct Unchanged {
		BRect rect;           // window pixels: the extents of what was copied
		size_t paintedBefore; // fPainted's entries when it was copied
	};
	std::vector<Unchanged> fUnchangedViews; // this pass: the views behind fUnchanged
	struct Move {
		BRect from, to;       // window pixels
		size_t paintedBefore; // fPainted's entries when it was copied
	};
	// This pass: what FindReusable expects the pass to have written before
	// the view it looks at (in drawing order), what the pass has written so
	// far, and the reused views whose pixels were saved aside (the others
	// are copied straight from where they are on the surface).
	cairo_region_t* fWriteAhead = nullptr;
	cairo_region_t* fWritten = nullptr;
	std::vector<const BView*> fSaved;
	std::vector<Move> fMoves;   // this pass: views copied to a new place
	// This pass: the walks CollectShown made of parents with many children,
	// each valid while fHooksCalled is what it was then.
	struct ShownWalk {
		const BView* parent; // only compared, never followed
		BPoint origin;
		BRect clip;
		uint64 hooks;
		std::vector<BView*> shown;
	};
	std::vector<ShownWalk> fShownWalks;
	uint64 fHooksCalled = 0; // Draw and DrawAfterChildren calls so far
	bool fNativeStale = true;   // the display may not show the surface
	bool fFramePending = false; // a frame the display is yet to get
	DrawPath fDrawPath = DrawPath::kShortcuts;
};

// Rounds a drawing coordinate to its pixel: halves round up.
// Values beyond a billion pixels are held there; NaN gives 0.
inline int32 PixelOf(float coordinate)
{
	double r = std::floor(static_cast<double>(coordinate) + 0.5);
	if (!(r == r))
		return 0;
	if (r > 1e9)
		r = 1e9;
	if (r < -1e9)
		r = -1e9;
	return static_cast<int32>(r);
}

} // namespace kit
