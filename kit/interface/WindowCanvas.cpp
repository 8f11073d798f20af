// kit::WindowCanvas: surface, dirty region, update passes, presenting.
#include "WindowCanvas.h"

#include <cairo.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "DrawTarget.h"
#include "Messenger.h"
#include "View.h"
#include "Window.h"

namespace kit {

namespace {

// The integer pixel rectangle that covers `rect` (edges included), for
// invalidation: generous, so that no pixel a drawing could touch is missed.
cairo_rectangle_int_t CoverOf(BRect rect)
{
	double l = std::floor(static_cast<double>(rect.left));
	double t = std::floor(static_cast<double>(rect.top));
	double r = std::ceil(static_cast<double>(rect.right));
	double b = std::ceil(static_cast<double>(rect.bottom));
	auto clamp = [](double v) { return std::clamp(v, -1e8, 1e8); };
	l = clamp(l);
	t = clamp(t);
	r = clamp(r);
	b = clamp(b);
	cairo_rectangle_int_t out;
	out.x = static_cast<int>(l);
	out.y = static_cast<int>(t);
	out.width = r >= l ? static_cast<int>(r - l) + 1 : 0;
	out.height = b >= t ? static_cast<int>(b - t) + 1 : 0;
	return out;
}

cairo_rectangle_int_t IntRect(BRect rect)
{
	cairo_rectangle_int_t out;
	out.x = static_cast<int>(rect.left);
	out.y = static_cast<int>(rect.top);
	out.width = static_cast<int>(rect.right - rect.left) + 1;
	out.height = static_cast<int>(rect.bottom - rect.top) + 1;
	return out;
}

// Takes `rects` out of `region`. Many go as one region made in one step
// (a column's panels cover its frame in a stack of rectangles): taken out
// one by one, each would walk all that is left of the region again.
void SubtractAll(cairo_region_t* region, const std::vector<cairo_rectangle_int_t>& rects)
{
	if (rects.size() < 4) {
		for (const cairo_rectangle_int_t& r : rects)
			cairo_region_subtract_rectangle(region, &r);
		return;
	}
	cairo_region_t* covered =
	        cairo_region_create_rectangles(rects.data(), static_cast<int>(rects.size()));
	cairo_region_subtract(region, covered);
	cairo_region_destroy(covered);
}

// The whole pixels a rectangle covers: those its rounded edges include.
BRect WholePixels(BRect rect)
{
	return BRect(PixelOf(rect.left), PixelOf(rect.top), PixelOf(rect.right), PixelOf(rect.bottom));
}

BRect FromInt(const cairo_rectangle_int_t& r)
{
	return BRect(r.x, r.y, r.x + r.width - 1, r.y + r.height - 1);
}

// The common part of two rectangles of whole pixels (invalid when none):
// BRect's operator& calls the library for every edge.
BRect CommonPart(const BRect& a, const BRect& b)
{
	return BRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
	             std::min(a.bottom, b.bottom));
}

// Whether `child`, at `origin` (its parent's window coordinates of the
// parent's (0, 0)), may cover a pixel of `clip`: a quick test before the
// exact one, so that a pass over a long column of views touches the few
// that show. One pixel of margin covers the rounding of edges.
bool MayShow(const BView* child, BPoint origin, BRect clip)
{
	BRect frame = child->Frame();
	return frame.left + origin.x - 1 <= clip.right && frame.right + origin.x + 1 >= clip.left &&
	       frame.top + origin.y - 1 <= clip.bottom && frame.bottom + origin.y + 1 >= clip.top;
}

// The children of a long column are tested one after the other, each test
// waiting for a frame from memory: the frames a few children ahead are
// fetched while one is tested.
constexpr size_t kFramesAhead = 8;

// The pixels that presenting two pieces of a pass as one rectangle may add
// (those around them that neither holds): 4 KiB, which costs the display
// less to take than a request of its own.
constexpr int64 kMergeSlack = 1024;

// Rows past its height that a window's pixel store keeps resident when the
// window shrinks: about two notices.
constexpr int kSpareRows = 128;

void PrefetchFrame(const BRect& frame)
{
	__builtin_prefetch(&frame.left);
	__builtin_prefetch(&frame.bottom);
}

// Copies a `width` × `height` block of pixels from (`sx`, `sy`) of one
// 32-bit image surface to (`dx`, `dy`) of another (surface pixels, inside
// both). A plain copy of rows: the kept pixels of a view go aside and back
// on every pass, and a cairo context for each costs more than the copy.
void CopyPixels(cairo_surface_t* from, int sx, int sy, cairo_surface_t* to, int dx, int dy,
                int width, int height)
{
	if (width <= 0 || height <= 0)
		return;
	const int fromStride = cairo_image_surface_get_stride(from);
	const int toStride = cairo_image_surface_get_stride(to);
	const unsigned char* source =
	        cairo_image_surface_get_data(from) + static_cast<ptrdiff_t>(sy) * fromStride + sx * 4;
	unsigned char* target =
	        cairo_image_surface_get_data(to) + static_cast<ptrdiff_t>(dy) * toStride + dx * 4;
	const size_t bytes = static_cast<size_t>(width) * 4;
	for (int row = 0; row < height; row++)
		std::memcpy(target + static_cast<ptrdiff_t>(row) * toStride,
		            source + static_cast<ptrdiff_t>(row) * fromStride, bytes);
}

// Moves a `width` × `height` block of pixels of one surface from (`sx`,
// `sy`) to (`dx`, `dy`); the two places may overlap.
void MovePixels(cairo_surface_t* surface, int sx, int sy, int dx, int dy, int width, int height)
{
	if (width <= 0 || height <= 0)
		return;
	const int stride = cairo_image_surface_get_stride(surface);
	unsigned char* data = cairo_image_surface_get_data(surface);
	const size_t bytes = static_cast<size_t>(width) * 4;
	auto move = [&](int row) {
		std::memmove(data + static_cast<ptrdiff_t>(dy + row) * stride + dx * 4,
		             data + static_cast<ptrdiff_t>(sy + row) * stride + sx * 4, bytes);
	};
	// A block that moves down is moved from its last row up, so that no
	// row is read after it was written.
	if (dy > sy) {
		for (int row = height; row-- > 0;)
			move(row);
	} else {
		for (int row = 0; row < height; row++)
			move(row);
	}
}

// Epochs are unique in the process, so a view moved to another window never
// takes that window's epoch for its own.
uint64 NextEpoch()
{
	static std::atomic<uint64> last{0};
	return ++last;
}

} // namespace

WindowCanvas::WindowCanvas(BWindow* window)
    : fWindow(window), fDirty(cairo_region_create()), fDamage(cairo_region_create()),
      fEpoch(NextEpoch()), fUnchanged(cairo_region_create()), fWriteAhead(cairo_region_create()),
      fWritten(cairo_region_create())
{
}

WindowCanvas::~WindowCanvas()
{
	fNative.reset();
	DropSurface();
	if (fScratch)
		cairo_surface_destroy(fScratch);
	UnmapStore(fScratchStore);
	cairo_region_destroy(fDirty);
	cairo_region_destroy(fDamage);
	cairo_region_destroy(fUnchanged);
	cairo_region_destroy(fWriteAhead);
	cairo_region_destroy(fWritten);
}

void WindowCanvas::NewEpoch()
{
	fEpoch = NextEpoch();
	fKept.clear();
}

void WindowCanvas::Forget(BView* view)
{
	view->fDrawnEpoch = 0;
	fKept.erase(std::remove(fKept.begin(), fKept.end(), view), fKept.end());
	fKeptThisPass.erase(std::remove(fKeptThisPass.begin(), fKeptThisPass.end(), view),
	                    fKeptThisPass.end());
}

DisplayWindow* WindowCanvas::Native()
{
	if (!fNativeTried) {
		fNativeTried = true;
		DisplayWindowSpec spec;
		spec.frame = fWindow->fFrame;
		spec.title = fWindow->fTitle;
		spec.type = fWindow->fType;
		spec.flags = fWindow->fFlags;
		spec.workspaces = fWindow->fWorkspaces;
		spec.target = BMessenger(fWindow);
		fNative = Display().CreateWindow(spec);
	}
	return fNative.get();
}

void WindowCanvas::FrameChanged()
{
	BRect frame = fWindow->fFrame;
	BRect screen = Display().DesktopFrame();
	int32 left = PixelOf(frame.left), top = PixelOf(frame.top);
	int32 width = PixelOf(frame.right) - left + 1;
	int32 height = PixelOf(frame.bottom) - top + 1;
	// The visible part, in window coordinates.
	int32 vl = std::max<int32>(0, PixelOf(screen.left) - left);
	int32 vt = std::max<int32>(0, PixelOf(screen.top) - top);
	int32 vr = std::min<int32>(width - 1, PixelOf(screen.right) - left);
	int32 vb = std::min<int32>(height - 1, PixelOf(screen.bottom) - top);
	BRect visible; // invalid: nothing shows
	if (width > 0 && height > 0 && vl <= vr && vt <= vb)
		visible.Set(vl, vt, vr, vb);
	if (visible == fVisible && (fSurface || !visible.IsValid()))
		return;
	bool sameSize = fSurface && visible.IsValid() && fVisible.IsValid() &&
	                visible.Width() == fVisible.Width() && visible.Height() == fVisible.Height();
	// The pixels stay where they are in window coordinates when the visible
	// part keeps its origin (a window that grows or shrinks at its right
	// and bottom edges): the views' kept pixels stay good.
	const bool sameOrigin = fSurface && visible.IsValid() && fVisible.IsValid() &&
	                        visible.LeftTop() == fVisible.LeftTop();
	const BRect before = fVisible;
	fVisible = visible;
	if (!sameSize) {
		if (!visible.IsValid()) {
			DropSurface();
		} else if (!ResizeSurface(static_cast<int>(visible.Width()) + 1,
		                          static_cast<int>(visible.Height()) + 1, sameOrigin)) {
			DropSurface();
			fVisible = BRect();
		}
	}
	if (!sameOrigin) {
		fSpareRows = 0;
		NewEpoch();
	} else {
		// A smaller surface lost the pixels beyond its new edges, except
		// the rows a window that got shorter keeps past its bottom
		// (fSpareRows): a panel kept there is copied up from there when the
		// panel above it goes. A surface that grew keeps only what lay
		// in its old part: the rows it gained were cleared.
		BRect holds = HeldArea();
		if (!sameSize && fSpareRows == 0)
			holds = CommonPart(holds, before);
		std::vector<BView*> kept;
		for (BView* view : fKept) {
			if (view->fDrawnEpoch == fEpoch && holds.Contains(view->fDrawnRect))
				kept.push_back(view);
			else
				view->fDrawnEpoch = 0;
		}
		fKept.swap(kept);
	}
	if (!sameOrigin || !fSurface) {
		InvalidateAll();
		return;
	}
	// The pixels it had are where they were: what the views changed, their
	// resizes invalidate; here only what the window gained at its right
	// and bottom edges.
	if (fVisible.right > before.right)
		Invalidate(BRect(before.right + 1, fVisible.top, fVisible.right, fVisible.bottom));
	if (fVisible.bottom > before.bottom)
		Invalidate(BRect(fVisible.left, before.bottom + 1, fVisible.right, fVisible.bottom));
}

bool WindowCanvas::MapStore(PixelStore& store, int width, int rows)
{
	store = PixelStore();
	const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
	if (width <= 0 || rows <= 0 || stride <= 0)
		return false;
	const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(rows);
	void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (data == MAP_FAILED)
		return false;
	store.data = static_cast<unsigned char*>(data);
	store.bytes = bytes;
	store.width = width;
	store.rows = rows;
	store.stride = stride;
	return true;
}

void WindowCanvas::UnmapStore(PixelStore& store)
{
	if (store.data)
		munmap(store.data, store.bytes);
	store = PixelStore();
}

void WindowCanvas::DropSurface()
{
	fSpareRows = 0;
	if (fSurface)
		cairo_surface_destroy(fSurface);
	fSurface = nullptr;
	UnmapStore(fStore);
}

bool WindowCanvas::ResizeSurface(int width, int height, bool keep)
{
	const int32 oldSpare = fSpareRows;
	fSpareRows = 0;
	cairo_surface_t* old = fSurface;
	fSurface = nullptr;
	const int oldWidth = old ? cairo_image_surface_get_width(old) : 0;
	const int oldHeight = old ? cairo_image_surface_get_height(old) : 0;
	if (old) {
		cairo_surface_flush(old);
		cairo_surface_destroy(old);
	}
	if (keep && old && fStore.width == width && height <= fStore.rows) {
		const size_t stride = static_cast<size_t>(fStore.stride);
		if (height > oldHeight) {
			// Rows a taller surface once used: cleared, as new memory is.
			std::memset(fStore.data + oldHeight * stride, 0, (height - oldHeight) * stride);
		} else if (height < oldHeight) {
			// The rows given up go back to the system (they read as zeros
			// when used again), so a window that shrank holds little more
			// memory than its size needs: all but a few spare rows, which a
			// notice added again soon after one went would otherwise have
			// to fault in one page after another while it is drawn.
			const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
			const size_t spare = std::min(height + kSpareRows, fStore.rows);
			// The rows kept past the new height hold what was drawn there.
			fSpareRows = static_cast<int32>(
			        std::min<size_t>(spare, oldHeight + static_cast<size_t>(oldSpare)) - height);
			const size_t from = (spare * stride + page - 1) / page * page;
			const size_t to = std::min(fStore.bytes, (oldHeight * stride + page - 1) / page * page);
			if (to > from)
				madvise(fStore.data + from, to - from, MADV_DONTNEED);
		}
	} else {
		// Room for as many rows as the desktop has: the visible part never
		// grows beyond them.
		BRect desktop = Display().DesktopFrame();
		const int desktopRows = PixelOf(desktop.bottom) - PixelOf(desktop.top) + 1;
		PixelStore store;
		if (!MapStore(store, width, std::max(height, desktopRows))) {
			UnmapStore(fStore);
			return false;
		}
		int copied = 0;
		if (keep && fStore.data) {
			const size_t bytes = static_cast<size_t>(std::min(width, oldWidth)) * 4;
			copied = std::min(height, oldHeight);
			for (int row = 0; row < copied; row++)
				std::memcpy(store.data + static_cast<size_t>(row) * store.stride,
				            fStore.data + static_cast<size_t>(row) * fStore.stride, bytes);
		}
		// The surface's other rows are painted in its first pass: their
		// pages are made here (zeros over zeros), so that a window sized
		// while hidden, as the notification window is at its start, has
		// them before its first frame rather than faults them in while it
		// draws that frame.
		std::memset(store.data + static_cast<size_t>(copied) * store.stride, 0,
		            static_cast<size_t>(height - copied) * store.stride);
		UnmapStore(fStore);
		fStore = store;
	}
	fSurface = cairo_image_surface_create_for_data(fStore.data, CAIRO_FORMAT_RGB24, width, height,
	                                               fStore.stride);
	if (cairo_surface_status(fSurface) != CAIRO_STATUS_SUCCESS) {
		cairo_surface_destroy(fSurface);
		fSurface = nullptr;
		return false;
	}
	return true;
}

bool WindowCanvas::PrepareScratch()
{
	if (fScratch && fScratchStore.width == fStore.width && fScratchStore.rows >= fStore.rows)
		return true;
	if (fScratch)
		cairo_surface_destroy(fScratch);
	fScratch = nullptr;
	UnmapStore(fScratchStore);
	if (!MapStore(fScratchStore, fStore.width, fStore.rows))
		return false;
	fScratch = cairo_image_surface_create_for_data(fScratchStore.data, CAIRO_FORMAT_RGB24,
	                                               fScratchStore.width, fScratchStore.rows,
	                                               fScratchStore.stride);
	if (cairo_surface_status(fScratch) != CAIRO_STATUS_SUCCESS) {
		cairo_surface_destroy(fScratch);
		fScratch = nullptr;
		UnmapStore(fScratchStore);
		return false;
	}
	return true;
}

void WindowCanvas::SetShown(bool shown)
{
	fShown = shown;
	if (shown) {
		// The display shows nothing of ours yet: the next pass presents all.
		fNativeStale = true;
		InvalidateAll();
	}
}

void WindowCanvas::Invalidate(BRect rect)
{
	if (!rect.IsValid() || !fVisible.IsValid())
		return;
	cairo_rectangle_int_t r = CoverOf(rect & fVisible);
	if (r.width <= 0 || r.height <= 0)
		return;
	cairo_region_union_rectangle(fDirty, &r);
	ScheduleUpdate();
}

void WindowCanvas::InvalidateAll()
{
	cairo_region_destroy(fDirty);
	fDirty = cairo_region_create();
	if (fVisible.IsValid()) {
		cairo_rectangle_int_t r = IntRect(fVisible);
		cairo_region_union_rectangle(fDirty, &r);
	}
	ScheduleUpdate();
}

void WindowCanvas::AddDamage(BRect rect)
{
	if (!rect.IsValid())
		return;
	cairo_rectangle_int_t r = CoverOf(rect & fVisible);
	if (r.width <= 0 || r.height <= 0)
		return;
	cairo_region_union_rectangle(fDamage, &r);
	ScheduleUpdate();
}

void WindowCanvas::Expose(BRect rect)
{
	if (!fShown || !fSurface)
		return;
	cairo_rectangle_int_t r = CoverOf(rect & fVisible);
	if (r.width <= 0 || r.height <= 0)
		return;
	cairo_region_union_rectangle(fDamage, &r);
	Update();
}

bool WindowCanvas::NeedsUpdate() const
{
	return fShown && (fFramePending || (fSurface && (!cairo_region_is_empty(fDirty) ||
	                                                 !cairo_region_is_empty(fDamage))));
}

void WindowCanvas::DeferFrame()
{
	fFramePending = true;
	ScheduleUpdate();
}

bool WindowCanvas::ApplyFrame()
{
	if (!fFramePending)
		return false;
	fFramePending = false;
	fAppliedFrame = fWindow->fFrame;
	if (DisplayWindow* native = Native())
		native->SetFrame(fWindow->fFrame);
	return true;
}

bool WindowCanvas::GrowsInPlace() const
{
	const BRect frame = fWindow->fFrame;
	DisplayWindow* native = fNative.get();
	return native && fAppliedFrame.IsValid() && fDisplayed.IsValid() && fVisible.IsValid() &&
	       PixelOf(frame.left) == PixelOf(fAppliedFrame.left) &&
	       PixelOf(frame.top) == PixelOf(fAppliedFrame.top) &&
	       fVisible.LeftTop() == fDisplayed.LeftTop() && fVisible.right >= fDisplayed.right &&
	       fVisible.bottom >= fDisplayed.bottom && native->GrowsKeepingPixels();
}

void WindowCanvas::ScheduleUpdate()
{
	if (fUpdatePosted || !NeedsUpdate())
		return;
	// Never wait for room in the queue: the caller may be the window's own
	// thread. When the queue is full, the window schedules again after the
	// message it is handling.
	BMessage message(kMsgWindowUpdate);
	if (BMessenger(fWindow).SendMessage(&message, static_cast<BHandler*>(nullptr), 0) == B_OK)
		fUpdatePosted = true;
}

void WindowCanvas::Update()
{
	if (fUpdating)
		return;
	// The window's deferred layout comes first; what it moves or resizes is
	// drawn in this same pass.
	fUpdating = true;
	fWindow->WillUpdate();
	fUpdating = false;
	if (!NeedsUpdate())
		return;
	fUpdating = true;
	cairo_region_t* region = fDirty;
	fDirty = cairo_region_create();
	cairo_rectangle_int_t visible = IntRect(fVisible);
	cairo_region_intersect_rectangle(region, &visible);
	cairo_region_destroy(fUnchanged);
	fUnchanged = cairo_region_create();
	if (fSurface && !cairo_region_is_empty(region) && fWindow->fTopView) {
		fPass++;
		fKeptThisPass.clear();
		fPainted.clear();
		fMoves.clear();
		fSaved.clear();
		fShownWalks.clear();
		cairo_region_destroy(fWriteAhead);
		fWriteAhead = cairo_region_create();
		cairo_region_destroy(fWritten);
		fWritten = cairo_region_create();
		cairo_surface_flush(fSurface);
		FindReusable(fWindow->fTopView, region, fVisible);
		cairo_t* cr = cairo_create(fSurface);
		// Surface pixel (0, 0) is window pixel fVisible.LeftTop().
		cairo_translate(cr, -fVisible.left, -fVisible.top);
		DrawTree(fWindow->fTopView, region, fVisible, cr);
		cairo_destroy(cr);
		cairo_surface_flush(fSurface);
		SweepKept(region);
	}
	// What was copied onto itself is on the display already, unless the
	// display lost it (an expose) or never had it; what only moved the
	// display moves itself.
	if (!fNativeStale) {
		for (const Unchanged& unchanged : fUnchangedViews) {
			if (cairo_region_t* later = PaintedSince(unchanged.paintedBefore, unchanged.rect)) {
				cairo_region_subtract(fUnchanged, later);
				cairo_region_destroy(later);
			}
		}
		cairo_region_subtract(region, fUnchanged);
	}
	fUnchangedViews.clear();
	// A window that keeps its place and grows at its right or bottom edge
	// gets its new frame before the copies where the display keeps the
	// pixels it had where they are: a panel moved into the rows gained is
	// then copied whole instead of presented in part. Any other change of
	// frame follows the copies, which then reach only the part the display
	// window covered before.
	const bool growsFirst = fFramePending && GrowsInPlace();
	bool moved = growsFirst && ApplyFrame();
	CopyMoved(region, growsFirst ? fVisible : fDisplayed);
	fNativeStale = false;
	cairo_region_union(region, fDamage);
	cairo_region_destroy(fDamage);
	fDamage = cairo_region_create();
	if (!growsFirst)
		moved = ApplyFrame();
	fDisplayed = fVisible;
	fAppliedFrame = fWindow->fFrame;
	if (!PresentRegion(region) && moved) {
		// Moved with nothing to draw: the display still has to show it.
		if (DisplayWindow* native = Native())
			native->Flush();
	}
	cairo_region_destroy(region);
	fUpdating = false;
}

BRect WindowCanvas::HeldArea() const
{
	return BRect(fVisible.left, fVisible.top, fVisible.right, fVisible.bottom + fSpareRows);
}

bool WindowCanvas::CanReuse(const BView* view, BRect pixels) const
{
	return view->fChildren.empty() && (view->Flags() & B_WILL_DRAW) &&
	       view->ViewColor() != B_TRANSPARENT_COLOR && !view->fPixelsChanged &&
	       view->fDrawnEpoch == fEpoch && HeldArea().Contains(view->fDrawnRect) &&
	       std::abs(view->fDrawnRect.Width() - pixels.Width()) <= 1 &&
	       std::abs(view->fDrawnRect.Height() - pixels.Height()) <= 1 &&
	       !(view->Parent() && (view->Parent()->Flags() & B_DRAW_ON_CHILDREN));
}

void WindowCanvas::FindReusable(BView* view, cairo_region_t* region, BRect parentClip)
{
	if (view->fHideLevel > 0)
		return;
	BRect windowBounds = view->ConvertToWindow(view->Bounds());
	BRect pixels = WholePixels(windowBounds);
	BRect clip = parentClip & pixels;
	if (!clip.IsValid())
		return;
	cairo_rectangle_int_t clipRect = IntRect(clip);
	if (cairo_region_contains_rectangle(region, &clipRect) == CAIRO_REGION_OVERLAP_OUT)
		return;
	if (CanReuse(view, pixels)) {
		const BRect old = view->fDrawnRect;
		cairo_rectangle_int_t oldRect = IntRect(old);
		// Copied straight from where they are when nothing drawn before
		// this view lies there (a column moving down, drawn from its
		// bottom); else saved aside first, as the pass paints over them.
		const bool inPlace =
		        cairo_region_contains_rectangle(fWriteAhead, &oldRect) == CAIRO_REGION_OVERLAP_OUT;
		if (inPlace || PrepareScratch()) {
			if (!inPlace) {
				const int x = static_cast<int>(old.left - fVisible.left);
				const int y = static_cast<int>(old.top - fVisible.top);
				cairo_surface_flush(fScratch);
				CopyPixels(fSurface, x, y, fScratch, x, y, static_cast<int>(old.Width()) + 1,
				           static_cast<int>(old.Height()) + 1);
				cairo_surface_mark_dirty_rectangle(fScratch, x, y,
				                                   static_cast<int>(old.Width()) + 1,
				                                   static_cast<int>(old.Height()) + 1);
				fSaved.push_back(view);
			}
			view->fReusePass = fPass;
			cairo_region_union_rectangle(fWriteAhead, &clipRect);
			return;
		}
	}
	// Drawn: its own pixels first (not those its children cover), then the
	// children, then (B_DRAW_ON_CHILDREN) over them.
	std::vector<BView*> shown;
	CollectShown(view, windowBounds.LeftTop(), clip, &shown);
	std::vector<Cover> covers;
	cairo_region_t* own = cairo_region_copy(region);
	cairo_region_intersect_rectangle(own, &clipRect);
	for (BView* child : shown)
		AddCovers(view, child, clip, &covers);
	std::vector<cairo_rectangle_int_t> coverRects;
	coverRects.reserve(covers.size());
	for (const Cover& cover : covers)
		coverRects.push_back(IntRect(cover.rect));
	SubtractAll(own, coverRects);
	// A view with neither a colour nor a Draw writes none of them.
	if (view->ViewColor() != B_TRANSPARENT_COLOR || (view->Flags() & B_WILL_DRAW))
		cairo_region_union(fWriteAhead, own);
	cairo_region_destroy(own);
	for (BView* child : shown)
		FindReusable(child, region, clip);
	if ((view->Flags() & B_WILL_DRAW) && (view->Flags() & B_DRAW_ON_CHILDREN))
		cairo_region_union_rectangle(fWriteAhead, &clipRect);
}

void WindowCanvas::Reuse(BView* view, BRect pixels, cairo_region_t* mine, cairo_t* cr)
{
	const BRect old = view->fDrawnRect;
	// A view that was not resized covers one pixel more or less than when
	// it was drawn where its edges now round the other way; its drawing
	// stands on its rounded origin, so the pixels both rectangles share
	// are the same, and only the row or column it gained is drawn.
	const BRect shared(pixels.left, pixels.top, pixels.left + std::min(old.Width(), pixels.Width()),
	                   pixels.top + std::min(old.Height(), pixels.Height()));
	cairo_region_t* copied = cairo_region_copy(mine);
	cairo_rectangle_int_t sharedRect = IntRect(shared);
	cairo_region_intersect_rectangle(copied, &sharedRect);
	// Scratch pixel (0, 0) holds window pixel fVisible.LeftTop() as it was;
	// the view's pixels go from `old` to `pixels`. `copied` lies within the
	// shared part, so every pixel read was saved aside.
	const int left = static_cast<int>(fVisible.left), top = static_cast<int>(fVisible.top);
	const int shiftX = static_cast<int>(old.left - pixels.left);
	const int shiftY = static_cast<int>(old.top - pixels.top);
	int count = cairo_region_num_rectangles(copied);
	const bool saved = std::find(fSaved.begin(), fSaved.end(), view) != fSaved.end();
	if (!saved) {
		// Its pixels are read where they are: only when nothing this pass
		// wrote lies there, and (when they move) as one block, so that no
		// piece reads what another wrote. Else it is drawn anew.
		cairo_rectangle_int_t from = IntRect(
		        BRect(old.left, old.top, old.left + shared.Width(), old.top + shared.Height()));
		const bool moves = shiftX != 0 || shiftY != 0;
		if (cairo_region_contains_rectangle(fWritten, &from) != CAIRO_REGION_OVERLAP_OUT ||
		    (moves && count > 1)) {
			cairo_region_destroy(copied);
			PaintView(view, mine, pixels, cr);
			return;
		}
	}
	if (!cairo_region_is_empty(copied)) {
		cairo_rectangle_int_t extents;
		cairo_region_get_extents(copied, &extents);
		fPainted.push_back(Painted{view, FromInt(extents)});
	}
	if (saved)
		cairo_surface_flush(fScratch);
	cairo_surface_flush(fSurface);
	for (int i = 0; i < count; i++) {
		cairo_rectangle_int_t r;
		cairo_region_get_rectangle(copied, i, &r);
		if (saved)
			CopyPixels(fScratch, r.x - left + shiftX, r.y - top + shiftY, fSurface, r.x - left,
			           r.y - top, r.width, r.height);
		else if (shiftX != 0 || shiftY != 0)
			MovePixels(fSurface, r.x - left + shiftX, r.y - top + shiftY, r.x - left, r.y - top,
			           r.width, r.height);
		cairo_surface_mark_dirty_rectangle(fSurface, r.x - left, r.y - top, r.width, r.height);
	}
	cairo_region_union(fWritten, copied);
	// What was not copied is drawn; nothing is left when all that the view
	// repaints lies in the part it shares with its old place (a view that
	// only moved).
	cairo_rectangle_int_t mineExtents;
	cairo_region_get_extents(mine, &mineExtents);
	const bool allShared = mineExtents.x >= sharedRect.x && mineExtents.y >= sharedRect.y &&
	                       mineExtents.x + mineExtents.width <= sharedRect.x + sharedRect.width &&
	                       mineExtents.y + mineExtents.height <= sharedRect.y + sharedRect.height;
	if (!allShared) {
		cairo_region_t* rest = cairo_region_copy(mine);
		cairo_region_subtract(rest, copied);
		if (!cairo_region_is_empty(rest))
			PaintView(view, rest, pixels, cr);
		cairo_region_destroy(rest);
	}
	// What views painted after this one (in fPainted from here on) covers
	// its pixels there: the display must get those, not these.
	if (old == pixels) {
		cairo_region_union(fUnchanged, copied);
		if (!cairo_region_is_empty(copied)) {
			cairo_rectangle_int_t extents;
			cairo_region_get_extents(copied, &extents);
			fUnchangedViews.push_back(Unchanged{FromInt(extents), fPainted.size()});
		}
	} else if (cairo_region_contains_rectangle(copied, &sharedRect) == CAIRO_REGION_OVERLAP_IN) {
		fMoves.push_back(
		        Move{BRect(old.left, old.top, old.left + shared.Width(), old.top + shared.Height()),
		             shared, fPainted.size()});
	}
	cairo_region_destroy(copied);
}

cairo_region_t* WindowCanvas::PaintedSince(size_t index, BRect rect) const
{
	cairo_region_t* painted = nullptr;
	for (size_t i = index; i < fPainted.size(); i++) {
		if (!fPainted[i].rect.Intersects(rect))
			continue;
		if (!painted)
			painted = cairo_region_create();
		cairo_rectangle_int_t r = IntRect(CommonPart(fPainted[i].rect, rect));
		cairo_region_union_rectangle(painted, &r);
	}
	return painted;
}

void WindowCanvas::CopyMoved(cairo_region_t* region, BRect reach)
{
	DisplayWindow* native = fNativeStale ? nullptr : Native();
	std::vector<Move> moves;
	moves.swap(fMoves);

	if (!native || moves.empty())
		return;
	// The display shows the surface as it was before this pass, except
	// where damage waits to be presented: nothing is copied from there.
	// Copies read only the part the display window covered before this
	// pass (what it gains holds nothing yet) and write within `reach`.
	std::vector<Move> usable;
	for (const Move& move : moves) {
		const float dx = move.from.left - move.to.left, dy = move.from.top - move.to.top;
		const BRect to =
		        CommonPart(CommonPart(move.to, reach), fDisplayed.OffsetByCopy(-dx, -dy));
		if (!to.IsValid())
			continue;
		const BRect fromRect = to.OffsetByCopy(dx, dy);
		cairo_rectangle_int_t from = IntRect(fromRect);
		if (cairo_region_contains_rectangle(fDamage, &from) == CAIRO_REGION_OVERLAP_OUT)
			usable.push_back(Move{fromRect, to, move.paintedBefore});
	}
	// A copy goes before every copy whose source it would overwrite; what
	// cannot be ordered (a cycle) is presented instead.
	std::vector<bool> done(usable.size(), false);
	std::vector<cairo_rectangle_int_t> copiedWhole;
	for (size_t round = 0; round < usable.size(); round++) {
		bool progress = false;
		for (size_t i = 0; i < usable.size(); i++) {
			if (done[i])
				continue;
			bool blocked = false;
			for (size_t j = 0; j < usable.size() && !blocked; j++)
				blocked = j != i && !done[j] && usable[i].to.Intersects(usable[j].from);
			if (blocked)
				continue;
			done[i] = true;
			progress = true;
			if (native->CopyArea(usable[i].from, usable[i].to)) {
				cairo_rectangle_int_t to = IntRect(usable[i].to);
				cairo_region_t* later = PaintedSince(usable[i].paintedBefore, usable[i].to);
				if (!later) {
					copiedWhole.push_back(to);
					continue;
				}
				cairo_region_t* copied = cairo_region_create_rectangle(&to);
				cairo_region_subtract(copied, later);
				cairo_region_subtract(region, copied);
				cairo_region_destroy(copied);
				cairo_region_destroy(later);
			}
		}
		if (!progress)
			break;
	}
	SubtractAll(region, copiedWhole);
}

void WindowCanvas::NoteDrawn(BView* view, BRect pixels, BRect clip, cairo_region_t* mine)
{
	view->fPaintPass = fPass;
	if (!view->fChildren.empty() || !(view->Flags() & B_WILL_DRAW) ||
	    view->ViewColor() == B_TRANSPARENT_COLOR) {
		view->fDrawnEpoch = 0;
		return;
	}
	// Kept only when the whole view is on the surface and all of it was
	// painted now, or the rest was already its own unchanged pixels.
	cairo_rectangle_int_t whole = IntRect(pixels);
	const bool allPainted =
	        cairo_region_contains_rectangle(mine, &whole) == CAIRO_REGION_OVERLAP_IN;
	const bool restStillGood = view->fDrawnEpoch == fEpoch && view->fDrawnRect == pixels;
	if (clip != pixels || !(allPainted || restStillGood)) {
		view->fDrawnEpoch = 0;
		return;
	}
	view->fDrawnEpoch = fEpoch;
	view->fDrawnRect = pixels;
	fKeptThisPass.push_back(view);
}

void WindowCanvas::SweepKept(cairo_region_t* region)
{
	// A kept view that this pass did not paint, but whose place it painted
	// (its parent's fill), has lost its pixels.
	std::vector<BView*> kept;
	kept.reserve(fKept.size() + fKeptThisPass.size());
	for (BView* view : fKept) {
		if (view->fDrawnEpoch != fEpoch || view->fPaintPass == fPass)
			continue;
		cairo_rectangle_int_t r = IntRect(view->fDrawnRect);
		if (cairo_region_contains_rectangle(region, &r) != CAIRO_REGION_OVERLAP_OUT) {
			view->fDrawnEpoch = 0;
			continue;
		}
		kept.push_back(view);
	}
	// Edges that round outwards make neighbours share a row or column: a
	// view kept this pass whose pixels another view painted after it (a
	// later sibling) no longer holds them all.
	std::vector<BRect> later;
	std::vector<const BView*> seen;
	for (auto p = fPainted.rbegin(); p != fPainted.rend(); ++p) {
		if (std::find(seen.begin(), seen.end(), p->view) == seen.end()) {
			seen.push_back(p->view);
			auto keptNow = std::find(fKeptThisPass.begin(), fKeptThisPass.end(), p->view);
			if (keptNow != fKeptThisPass.end()) {
				BView* view = *keptNow;
				for (const BRect& rect : later) {
					if (rect.Intersects(view->fDrawnRect)) {
						view->fDrawnEpoch = 0;
						break;
					}
				}
			}
		}
		later.push_back(p->rect);
	}
	for (BView* view : fKeptThisPass) {
		if (view->fDrawnEpoch == fEpoch)
			kept.push_back(view);
	}
	fKept.swap(kept);
	fKeptThisPass.clear();
}

bool WindowCanvas::PresentRegion(cairo_region_t* region)
{
	cairo_rectangle_int_t visible = IntRect(fVisible);
	cairo_region_intersect_rectangle(region, &visible);
	if (cairo_region_is_empty(region) || !fSurface)
		return false;
	DisplayWindow* native = Native();
	if (!native)
		return false;
	cairo_surface_flush(fSurface);
	BPoint origin = fVisible.LeftTop();
	int count = cairo_region_num_rectangles(region);
	// Many pieces go as their extents, unless the pieces are a small part of
	// it: the one-pixel gaps between panels that moved (the panels
	// themselves are copied) would otherwise send the whole window.
	bool asExtents = count > 64;
	cairo_rectangle_int_t extents;
	cairo_region_get_extents(region, &extents);
	if (count > 8 && !asExtents) {
		int64 covered = 0;
		for (int i = 0; i < count; i++) {
			cairo_rectangle_int_t r;
			cairo_region_get_rectangle(region, i, &r);
			covered += static_cast<int64>(r.width) * r.height;
		}
		asExtents = covered * 2 > static_cast<int64>(extents.width) * extents.height;
	}
	if (asExtents) {
		native->Present(fSurface, origin, FromInt(extents));
		native->Flush();
		return true;
	}
	// Each piece costs the display a request of its own (for X: its
	// handling, the damage it reports and the event that carries it); a
	// few pixels cost it less. A piece goes together with an earlier one
	// when the rectangle around both holds at most kMergeSlack pixels
	// that neither holds: the edges of a frame beside a new panel go with
	// it, and what is sent stays about the pieces that changed.
	std::vector<cairo_rectangle_int_t> pieces;
	pieces.reserve(count);
	for (int i = 0; i < count; i++) {
		cairo_rectangle_int_t r;
		cairo_region_get_rectangle(region, i, &r);
		bool merged = false;
		for (cairo_rectangle_int_t& piece : pieces) {
			const int left = std::min(piece.x, r.x), top = std::min(piece.y, r.y);
			const int right = std::max(piece.x + piece.width, r.x + r.width);
			const int bottom = std::max(piece.y + piece.height, r.y + r.height);
			const int64 around = static_cast<int64>(right - left) * (bottom - top);
			const int64 held = static_cast<int64>(piece.width) * piece.height +
			                   static_cast<int64>(r.width) * r.height;
			if (around - held <= kMergeSlack) {
				piece = cairo_rectangle_int_t{left, top, right - left, bottom - top};
				merged = true;
				break;
			}
		}
		if (!merged)
			pieces.push_back(r);
	}
	for (const cairo_rectangle_int_t& piece : pieces)
		native->Present(fSurface, origin, FromInt(piece));
	native->Flush();
	return true;
}

BRect WindowCanvas::VisibleRectOf(const BView* view) const
{
	BRect clip = fVisible;
	if (!clip.IsValid())
		return clip;
	// Walk up: each ancestor's bounds in window coordinates clip the view.
	for (const BView* v = view; v; v = v->Parent()) {
		if (v->IsHidden())
			return BRect();
		clip = clip & v->ConvertToWindow(v->Bounds());
		if (!clip.IsValid())
			return BRect();
	}
	return clip;
}

void WindowCanvas::PaintView(BView* view, cairo_region_t* region, BRect pixels, cairo_t* cr)
{
	// Cleared before Draw: an Invalidate from inside Draw asks again.
	view->fPixelsChanged = false;
	if (cairo_region_is_empty(region))
		return;
	cairo_rectangle_int_t extents;
	cairo_region_get_extents(region, &extents);
	fPainted.push_back(Painted{view, FromInt(extents)});
	if (view->ViewColor() != B_TRANSPARENT_COLOR || (view->Flags() & B_WILL_DRAW))
		cairo_region_union(fWritten, region);
	// View coordinates: the view's origin on a whole pixel. The clip to
	// `region` is made by the target when a drawing call needs Cairo.
	cairo_save(cr);
	cairo_translate(cr, pixels.left, pixels.top);
	cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
	const int32 originX = static_cast<int32>(pixels.left), originY = static_cast<int32>(pixels.top);
	DrawTarget target(cr, fSurface, region, originX, originY, static_cast<int32>(fVisible.left),
	                  static_cast<int32>(fVisible.top), fDrawPath);

	rgb_color color = view->ViewColor();
	if (color != B_TRANSPARENT_COLOR) {
		if (target.CanFillDirectly()) {
			cairo_rectangle_int_t r;
			cairo_region_get_extents(region, &r);
			const DrawTarget::Pixels all = {r.x - originX, r.y - originY,
			                                r.x + r.width - 1 - originX,
			                                r.y + r.height - 1 - originY};
			target.FillOpaque(&all, 1, make_color(color.red, color.green, color.blue));
		} else {
			cairo_t* clipped = target.Context();
			cairo_save(clipped);
			cairo_set_operator(clipped, CAIRO_OPERATOR_SOURCE);
			cairo_set_source_rgb(clipped, color.red / 255.0, color.green / 255.0,
			                     color.blue / 255.0);
			cairo_paint(clipped);
			cairo_restore(clipped);
		}
	}
	if (view->Flags() & B_WILL_DRAW) {
		BRect update = FromInt(extents).OffsetByCopy(-pixels.left, -pixels.top);
		view->fCanvas = cr;
		view->fTarget = &target;
		cairo_save(cr);
		fHooksCalled++;
		view->Draw(update);
		cairo_restore(cr);
		view->fTarget = nullptr;
		view->fCanvas = nullptr;
	}
	cairo_restore(cr);
}

void WindowCanvas::CollectShown(const BView* parent, BPoint origin, BRect clip,
                                std::vector<BView*>* shown)
{
	const std::vector<BView*>& children = parent->fChildren;
	// A parent with few children is walked again: that costs less than
	// looking the walk up.
	constexpr size_t kManyChildren = 32;
	const bool many = children.size() >= kManyChildren;
	if (many) {
		for (const ShownWalk& walk : fShownWalks) {
			if (walk.parent == parent && walk.hooks == fHooksCalled && walk.origin == origin &&
			    walk.clip == clip) {
				shown->insert(shown->end(), walk.shown.begin(), walk.shown.end());
				return;
			}
		}
	}
	const size_t first = shown->size();
	for (size_t i = 0; i < children.size(); i++) {
		if (i + kFramesAhead < children.size())
			PrefetchFrame(children[i + kFramesAhead]->fFrame);
		if (MayShow(children[i], origin, clip))
			shown->push_back(children[i]);
	}
	if (many) {
		fShownWalks.push_back(ShownWalk{parent, origin, clip, fHooksCalled,
		                                std::vector<BView*>(shown->begin() + first, shown->end())});
	}
}

void WindowCanvas::AddCovers(const BView* view, BView* child, BRect clip,
                             std::vector<Cover>* covers)
{
	if (child->fHideLevel > 0)
		return;
	const BRect childBounds = child->ConvertToWindow(child->Bounds());
	const BRect childClip = clip & WholePixels(childBounds);
	if (!childClip.IsValid())
		return;
	if (child->ViewColor() != B_TRANSPARENT_COLOR) {
		covers->push_back(Cover{child, childClip});
		return;
	}
	// A transparent child paints nothing under its own children that cover
	// theirs, so they cover the view's pixels too; only when the view has
	// no Draw, which could change them while it paints.
	if (view->Flags() & B_WILL_DRAW)
		return;
	std::vector<BView*> shown;
	CollectShown(child, childBounds.LeftTop(), childClip, &shown);
	for (BView* grandchild : shown) {
		if (grandchild->fHideLevel > 0 || grandchild->ViewColor() == B_TRANSPARENT_COLOR)
			continue;
		BRect covered = childClip & WholePixels(grandchild->ConvertToWindow(grandchild->Bounds()));
		if (covered.IsValid())
			covers->push_back(Cover{grandchild, covered});
	}
}

void WindowCanvas::DrawTree(BView* view, cairo_region_t* region, BRect parentClip, cairo_t* cr)
{
	if (view->fHideLevel > 0)
		return;
	BRect windowBounds = view->ConvertToWindow(view->Bounds());
	BRect pixels = WholePixels(windowBounds);
	BRect clip = parentClip & pixels;
	if (!clip.IsValid())
		return;
	cairo_region_t* mine = cairo_region_copy(region);
	cairo_rectangle_int_t clipRect = IntRect(clip);
	cairo_region_intersect_rectangle(mine, &clipRect);
	if (cairo_region_is_empty(mine)) {
		cairo_region_destroy(mine);
		return;
	}
	cairo_rectangle_int_t extents;
	cairo_region_get_extents(mine, &extents);

	if (view->fReusePass == fPass) {
		view->fReusePass = 0;
		Reuse(view, pixels, mine, cr);
		NoteDrawn(view, pixels, clip, mine);
		cairo_region_destroy(mine);
		return;
	}

	// The view's own pixels under the children that cover theirs whatever
	// lies below (a view colour is filled first, kept pixels are copied
	// whole) are not painted: the children paint every one of them. One
	// walk over the children finds those and those that may show at all (a
	// long column has few).
	const uint32 childrenChanges = view->fChildrenChanges;
	std::vector<BView*> shown;
	std::vector<Cover> covers;
	bool sameChildren = true;
	CollectShown(view, windowBounds.LeftTop(), clip, &shown);
	for (BView* child : shown)
		AddCovers(view, child, clip, &covers);
	if (covers.empty()) {
		PaintView(view, mine, pixels, cr);
		sameChildren = view->fChildrenChanges == childrenChanges;
	} else {
		cairo_region_t* own = cairo_region_copy(mine);
		std::vector<cairo_rectangle_int_t> coverRects;
		coverRects.reserve(covers.size());
		for (const Cover& cover : covers)
			coverRects.push_back(IntRect(cover.rect));
		SubtractAll(own, coverRects);
		PaintView(view, own, pixels, cr);
		// A Draw hook that changed the children leaves some of the skipped
		// pixels uncovered: those are painted now.
		sameChildren = view->fChildrenChanges == childrenChanges;
		cairo_region_t* lost = cairo_region_create();
		for (const Cover& cover : covers) {
			if (sameChildren && cover.child->fHideLevel == 0 &&
			    cover.child->ViewColor() != B_TRANSPARENT_COLOR &&
			    (clip & WholePixels(cover.child->ConvertToWindow(cover.child->Bounds()))) ==
			            cover.rect)
				continue;
			cairo_rectangle_int_t r = IntRect(cover.rect);
			cairo_region_union_rectangle(lost, &r);
		}
		cairo_region_intersect(lost, mine);
		if (!cairo_region_is_empty(lost))
			PaintView(view, lost, pixels, cr);
		cairo_region_destroy(lost);
		cairo_region_destroy(own);
	}

	NoteDrawn(view, pixels, clip, mine);

	// Children may be added or removed by a Draw (then all are looked at
	// again); walk a copy. One that the Draw moved into sight is drawn by
	// the pass its move asks for.
	if (!sameChildren) {
		shown.clear();
		CollectShown(view, windowBounds.LeftTop(), clip, &shown);
	}
	for (BView* child : shown) {
		if (MayShow(child, windowBounds.LeftTop(), clip))
			DrawTree(child, mine, clip, cr);
	}

	BRect update = FromInt(extents).OffsetByCopy(-pixels.left, -pixels.top);
	const bool willDraw = view->Flags() & B_WILL_DRAW;
	if (willDraw && (view->Flags() & B_DRAW_ON_CHILDREN)) {
		fPainted.push_back(Painted{view, FromInt(extents)});
		cairo_region_union_rectangle(fWritten, &extents);
		cairo_save(cr);
		cairo_rectangle(cr, extents.x, extents.y, extents.width, extents.height);
		cairo_clip(cr);
		cairo_translate(cr, pixels.left, pixels.top);
		cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
		view->fCanvas = cr;
		fHooksCalled++;
		view->DrawAfterChildren(update);
		view->fCanvas = nullptr;
		cairo_restore(cr);
	}
	cairo_region_destroy(mine);
}

cairo_t* WindowCanvas::CreateLooseContext(BView* view, BRect* visibleInWindow)
{
	if (!fSurface || !fShown)
		return nullptr;
	// Drawing outside a pass may cover any view's pixels.
	NewEpoch();
	BRect visible = VisibleRectOf(view);
	BRect pixels(PixelOf(visible.left), PixelOf(visible.top), PixelOf(visible.right),
	             PixelOf(visible.bottom));
	if (!visible.IsValid() || !pixels.IsValid())
		return nullptr;
	BPoint origin = view->ConvertToWindow(B_ORIGIN);
	cairo_t* cr = cairo_create(fSurface);
	cairo_translate(cr, -fVisible.left, -fVisible.top);
	cairo_rectangle(cr, pixels.left, pixels.top, pixels.Width() + 1, pixels.Height() + 1);
	cairo_clip(cr);
	cairo_translate(cr, PixelOf(origin.x), PixelOf(origin.y));
	cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
	*visibleInWindow = pixels;
	return cr;
}

} // namespace kit
