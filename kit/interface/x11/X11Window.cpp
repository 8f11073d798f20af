// Which windows the window manager may manage.
//
// A window without a title tab that avoids the focus (B_BORDERED_WINDOW or
// B_UNTYPED_WINDOW with B_AVOID_FOCUS: the notification window) is made
// override-redirect: the window manager never sees it. We chose that over
// asking a window manager through EWMH hints because every property the
// window needs then holds by construction, on any desktop, with or without
// a window manager:
//   - its place is exactly where the kit puts it, beside the panel (window
//     managers are free to re-place a managed window, and several do);
//   - no title bar and no frame (a managed window needs the unofficial
//     Motif hints for that, which not every manager reads);
//   - on every workspace (workspaces are the window manager's mapping and
//     unmapping of the windows it manages; an unmanaged window stays);
//   - never focused (only the window manager hands out the focus on a
//     click, and it does not know the window; we never take it ourselves);
//   - no taskbar or pager entry (those list managed clients only).
// The cost is stacking: nobody keeps an unmanaged window above the others,
// so we raise it on every show, move and workspace switch, as mapping an
// unmanaged window puts it on top anyway. This is what established X
// notification daemons do as well. The EWMH properties are still set on it
// (type _NET_WM_WINDOW_TYPE_NOTIFICATION, _NET_WM_DESKTOP 0xFFFFFFFF, state
// above / sticky / skip taskbar / skip pager, WM_HINTS input false):
// compositors read the type of unmanaged windows for their effects, and
// pagers and tests can see what the window is.
//
// Every other window (titled, modal alerts, floating) is managed and gets
// the full set of hints for what its kit type and flags ask.
#include "X11Window.h"

#include <cairo-xcb.h>
#include <xcb/xcb_icccm.h>

#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace kit {

namespace {

// The layout of the _MOTIF_WM_HINTS property: flags, functions,
// decorations, input mode, status; bit 1 of flags says decorations is set.
struct MotifHints {
	uint32 flags = 2;
	uint32 functions = 0;
	uint32 decorations = 0;
	int32 inputMode = 0;
	uint32 status = 0;
};

constexpr uint32 kAllDesktops = 0xFFFFFFFFu;

} // namespace

bool X11Window::WantsOverrideRedirect(window_type type, uint32 flags)
{
	return (type == B_BORDERED_WINDOW || type == B_UNTYPED_WINDOW) && (flags & B_AVOID_FOCUS) != 0;
}

X11Window::X11Window(std::shared_ptr<X11Connection> connection, const DisplayWindowSpec& spec)
    : fConnection(std::move(connection)), fRecord(std::make_shared<X11WindowRecord>()),
      fType(spec.type), fFlags(spec.flags), fWorkspaces(spec.workspaces), fFrame(spec.frame)
{
	xcb_connection_t* c = fConnection->Connection();
	fRecord->target = spec.target;
	fRecord->workspaces = spec.workspaces;
	fRecord->overrideRedirect = WantsOverrideRedirect(spec.type, spec.flags);

	xcb_window_t window = xcb_generate_id(c);
	// The values in the order of their mask bits.
	uint32 mask =
	        XCB_CW_BACK_PIXMAP | XCB_CW_BIT_GRAVITY | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK;
	uint32 values[] = {
	        XCB_BACK_PIXMAP_NONE, // the kit paints every pixel; no flash of grey
	        XCB_GRAVITY_NORTH_WEST,
	        fRecord->overrideRedirect ? 1u : 0u,
	        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
	                XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_KEY_PRESS |
	                XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_VISIBILITY_CHANGE,
	};
	xcb_void_cookie_t made = xcb_create_window_checked(
	        c, XCB_COPY_FROM_PARENT, window, fConnection->Root(), 0, 0, 1, 1, 0,
	        XCB_WINDOW_CLASS_INPUT_OUTPUT, fConnection->Screen()->root_visual, mask, values);
	if (xcb_generic_error_t* error = xcb_request_check(c, made)) {
		fprintf(stderr, "x11: cannot create a window (X error %u)\n", error->error_code);
		free(error);
		return;
	}
	fWindow = window;
	fShared = std::make_unique<X11SharedImage>(*fConnection);
	fSurface = cairo_xcb_surface_create(c, fWindow, fConnection->Visual(), 1, 1);
	SetHints();
	SetTitle(spec.title.String());
	fConnection->Register(fWindow, fRecord);
	ApplyGeometry();
	xcb_flush(c);
}

X11Window::~X11Window()
{
	if (fWindow == XCB_NONE)
		return;
	fConnection->Unregister(fWindow);
	fShared.reset();
	if (fCopyGc != XCB_NONE)
		xcb_free_gc(fConnection->Connection(), fCopyGc);
	if (fQuietCopyGc != XCB_NONE)
		xcb_free_gc(fConnection->Connection(), fQuietCopyGc);
	cairo_surface_finish(fSurface);
	cairo_surface_destroy(fSurface);
	xcb_destroy_window(fConnection->Connection(), fWindow);
	xcb_flush(fConnection->Connection());
}

void X11Window::SetHints()
{
	xcb_connection_t* c = fConnection->Connection();
	xcb_ewmh_connection_t& ewmh = fConnection->Ewmh();
	bool unmanaged = fRecord->overrideRedirect;

	xcb_icccm_wm_hints_t hints{};
	xcb_icccm_wm_hints_set_input(&hints, (fFlags & B_AVOID_FOCUS) == 0);
	xcb_icccm_wm_hints_set_normal(&hints);
	xcb_icccm_set_wm_hints(c, fWindow, &hints);

	const char* program = program_invocation_short_name;
	std::string wmClass = std::string(program) + '\0' + "Kit" + '\0';
	xcb_icccm_set_wm_class(c, fWindow, wmClass.size(), wmClass.data());
	xcb_ewmh_set_wm_pid(&ewmh, fWindow, static_cast<uint32>(getpid()));
	xcb_icccm_set_wm_protocols(c, fWindow, ewmh.WM_PROTOCOLS, 1,
	                           std::vector<xcb_atom_t>{fConnection->WmDeleteWindow()}.data());

	xcb_atom_t type = ewmh._NET_WM_WINDOW_TYPE_NORMAL;
	if (unmanaged)
		type = ewmh._NET_WM_WINDOW_TYPE_NOTIFICATION;
	else if (fType == B_MODAL_WINDOW)
		type = ewmh._NET_WM_WINDOW_TYPE_DIALOG;
	else if (fType == B_FLOATING_WINDOW)
		type = ewmh._NET_WM_WINDOW_TYPE_UTILITY;
	xcb_ewmh_set_wm_window_type(&ewmh, fWindow, 1, &type);

	std::vector<xcb_atom_t> state;
	if (fWorkspaces == B_ALL_WORKSPACES)
		state.push_back(ewmh._NET_WM_STATE_STICKY);
	if (unmanaged || fType == B_MODAL_WINDOW || fType == B_FLOATING_WINDOW)
		state.push_back(ewmh._NET_WM_STATE_ABOVE);
	if (unmanaged || fType == B_MODAL_WINDOW) {
		state.push_back(ewmh._NET_WM_STATE_SKIP_TASKBAR);
		state.push_back(ewmh._NET_WM_STATE_SKIP_PAGER);
	}
	if (fType == B_MODAL_WINDOW)
		state.push_back(ewmh._NET_WM_STATE_MODAL);
	xcb_ewmh_set_wm_state(&ewmh, fWindow, state.size(), state.data());

	if (fWorkspaces == B_ALL_WORKSPACES) {
		xcb_ewmh_set_wm_desktop(&ewmh, fWindow, kAllDesktops);
	} else if (fWorkspaces != B_CURRENT_WORKSPACE) {
		for (uint32 i = 0; i < 32; i++) {
			if (fWorkspaces & (1u << i)) {
				xcb_ewmh_set_wm_desktop(&ewmh, fWindow, i);
				break;
			}
		}
	} else {
		xcb_delete_property(c, fWindow, ewmh._NET_WM_DESKTOP);
	}

	if (fType == B_BORDERED_WINDOW || fType == B_UNTYPED_WINDOW) {
		MotifHints motif;
		xcb_change_property(c, XCB_PROP_MODE_REPLACE, fWindow, fConnection->MotifWmHints(),
		                    fConnection->MotifWmHints(), 32, 5, &motif);
	}
}

void X11Window::SetSizeHints()
{
	if (fRecord->overrideRedirect)
		return;
	xcb_size_hints_t size{};
	xcb_icccm_size_hints_set_position(&size, 1, fNativeX, fNativeY);
	xcb_icccm_size_hints_set_size(&size, 1, fNativeWidth, fNativeHeight);
	if (fType == B_MODAL_WINDOW || (fFlags & B_NOT_RESIZABLE)) {
		xcb_icccm_size_hints_set_min_size(&size, fNativeWidth, fNativeHeight);
		xcb_icccm_size_hints_set_max_size(&size, fNativeWidth, fNativeHeight);
	}
	xcb_icccm_set_wm_normal_hints(fConnection->Connection(), fWindow, &size);
}

void X11Window::ApplyGeometry()
{
	// The kit's frame in whole pixels, edges included.
	int64 left = static_cast<int64>(std::floor(fFrame.left));
	int64 top = static_cast<int64>(std::floor(fFrame.top));
	int64 right = static_cast<int64>(std::floor(fFrame.right));
	int64 bottom = static_cast<int64>(std::floor(fFrame.bottom));
	if (!fFrame.IsValid()) {
		right = left;
		bottom = top;
	}
	// The part on the root window.
	int64 visibleLeft = std::max<int64>(left, 0);
	int64 visibleTop = std::max<int64>(top, 0);
	int64 visibleRight = std::min<int64>(right, fConnection->RootWidth() - 1);
	int64 visibleBottom = std::min<int64>(bottom, fConnection->RootHeight() - 1);
	bool hasArea = visibleLeft <= visibleRight && visibleTop <= visibleBottom;

	xcb_connection_t* c = fConnection->Connection();
	std::lock_guard lock(fConnection->Lock());
	fRecord->hasArea = hasArea;
	if (hasArea) {
		fNativeX = static_cast<int32>(visibleLeft);
		fNativeY = static_cast<int32>(visibleTop);
		fNativeWidth = static_cast<int32>(visibleRight - visibleLeft + 1);
		fNativeHeight = static_cast<int32>(visibleBottom - visibleTop + 1);
		fRecord->nativeWidth = fNativeWidth;
		fRecord->nativeHeight = fNativeHeight;
		fRecord->offsetX = static_cast<int32>(visibleLeft - left);
		fRecord->offsetY = static_cast<int32>(visibleTop - top);
		uint32 values[] = {static_cast<uint32>(fNativeX), static_cast<uint32>(fNativeY),
		                   static_cast<uint32>(fNativeWidth), static_cast<uint32>(fNativeHeight),
		                   XCB_STACK_MODE_ABOVE};
		uint16 valueMask = XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
		                   XCB_CONFIG_WINDOW_HEIGHT;
		if (fRecord->overrideRedirect)
			valueMask |= XCB_CONFIG_WINDOW_STACK_MODE;
		xcb_configure_window(c, fWindow, valueMask, values);
		cairo_xcb_surface_set_size(fSurface, fNativeWidth, fNativeHeight);
		SetSizeHints();
	}
	fConnection->UpdateMapping(fWindow, *fRecord);
}

void X11Window::Show()
{
	if (fWindow == XCB_NONE)
		return;
	// Mapped with its first frame (MapForFrame), which the kit presents
	// right after a show: a window shown and hidden again before it drew
	// anything never appears, and the map and the first pixels go out in
	// one flush. X then has the pixels before it reports the new window
	// exposed, the event thread finds that expose painted over (no second
	// upload of the whole window), and nothing of the screen beneath shows
	// through in between.
	std::lock_guard lock(fConnection->Lock());
	fRecord->shown = true;
	fRecord->framed = false;
}

bool X11Window::MapForFrame()
{
	std::lock_guard lock(fConnection->Lock());
	return MapForFrameLocked();
}

bool X11Window::MapForFrameLocked()
{
	if (fRecord->shown && !fRecord->framed) {
		fRecord->framed = true;
		fConnection->UpdateMapping(fWindow, *fRecord);
	}
	return fRecord->mapped;
}

void X11Window::Hide()
{
	if (fWindow == XCB_NONE)
		return;
	{
		std::lock_guard lock(fConnection->Lock());
		fRecord->shown = false;
		fRecord->framed = false;
		fConnection->UpdateMapping(fWindow, *fRecord);
	}
	xcb_flush(fConnection->Connection());
}

void X11Window::SetFrame(BRect frame)
{
	if (fWindow == XCB_NONE)
		return;
	fFrame = frame;
	ApplyGeometry();
	bool mapped;
	{
		std::lock_guard lock(fConnection->Lock());
		mapped = fRecord->mapped;
	}
	// A shown window's new frame goes out with the pixels of its pass, in
	// the same write (Flush): a flush of its own here would wake X to
	// handle it while the pass still uploads.
	if (mapped)
		return;
	// A hidden window gets what its uploads need for this size now, not
	// on its first frame. Its new geometry is not flushed on its own: X
	// would answer at once with the window's ConfigureNotify, and the
	// placement that follows a resize, finding an event unread, would wait
	// a round trip to X for it before the first frame. The geometry goes
	// out with the next flush, at the latest with the map and the pixels.
	if (fNativeWidth > 0)
		fShared->Prepare(fNativeWidth, fNativeHeight);
}

void X11Window::SetTitle(const char* title)
{
	if (fWindow == XCB_NONE)
		return;
	const char* text = title ? title : "";
	xcb_icccm_set_wm_name(fConnection->Connection(), fWindow, XCB_ATOM_STRING, 8, strlen(text),
	                      text);
	xcb_ewmh_set_wm_name(&fConnection->Ewmh(), fWindow, strlen(text), text);
	xcb_flush(fConnection->Connection());
}

void X11Window::SetWorkspaces(uint32 workspaces)
{
	if (fWindow == XCB_NONE)
		return;
	fWorkspaces = workspaces;
	SetHints();
	bool mapped;
	{
		std::lock_guard lock(fConnection->Lock());
		fRecord->workspaces = workspaces;
		fConnection->UpdateMapping(fWindow, *fRecord);
		mapped = fRecord->mapped;
	}
	// A window manager reads the properties of a window when it maps it;
	// afterwards it takes a change of workspace only as a request.
	if (mapped && !fRecord->overrideRedirect && workspaces != B_CURRENT_WORKSPACE) {
		uint32 desktop = kAllDesktops;
		if (workspaces != B_ALL_WORKSPACES) {
			for (desktop = 0; desktop < 31 && !(workspaces & (1u << desktop)); desktop++) {
			}
		}
		xcb_ewmh_request_change_wm_desktop(&fConnection->Ewmh(), fConnection->ScreenNumber(),
		                                   fWindow, desktop, XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
	}
	xcb_flush(fConnection->Connection());
}

void X11Window::SetFlags(uint32 flags)
{
	if (fWindow == XCB_NONE)
		return;
	// Whether the window is managed is fixed when it is made; the hints
	// follow the new flags.
	fFlags = flags;
	SetHints();
	xcb_flush(fConnection->Connection());
}

void X11Window::Present(cairo_surface_t* surface, BPoint origin, BRect area)
{
	if (fWindow == XCB_NONE || !surface)
		return;
	// The map, the upload and the record's account of it are made under
	// the connection's lock, which the event thread takes to judge an
	// expose: should another thread flush the connection in between, X's
	// expose of the map is still judged only once the upload that paints
	// over it is noted.
	std::unique_lock lock(fConnection->Lock());
	if (!MapForFrameLocked())
		return; // X keeps no pixels of an unmapped window; the map exposes
	const int32 offsetX = fRecord->offsetX;
	const int32 offsetY = fRecord->offsetY;
	// Window coordinate p is X window pixel p - offset; surface pixel 0 is
	// window coordinate origin.
	double left = std::floor(area.left) - offsetX;
	double top = std::floor(area.top) - offsetY;
	double width = std::floor(area.right) - std::floor(area.left) + 1;
	double height = std::floor(area.bottom) - std::floor(area.top) + 1;
	if (width <= 0 || height <= 0)
		return;
	cairo_surface_flush(surface);
	X11WindowRecord::Painted put;
	if (fShared->Upload(fWindow, surface, static_cast<int32>(std::floor(area.left) - origin.x),
	                    static_cast<int32>(std::floor(area.top) - origin.y),
	                    static_cast<int32>(width), static_cast<int32>(height),
	                    static_cast<int32>(left), static_cast<int32>(top), &put)) {
		if (put.width > 0)
			fRecord->NotePainted(put);
		return;
	}
	lock.unlock();
	cairo_t* cr = cairo_create(fSurface);
	cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
	cairo_set_source_surface(cr, surface, origin.x - offsetX, origin.y - offsetY);
	cairo_rectangle(cr, left, top, width, height);
	cairo_fill(cr);
	cairo_destroy(cr);
}

bool X11Window::CopyArea(BRect from, BRect to)
{
	if (fWindow == XCB_NONE)
		return false;
	int32 offsetX, offsetY, nativeWidth, nativeHeight;
	bool unobscured;
	{
		std::lock_guard lock(fConnection->Lock());
		if (!fRecord->mapped)
			return false;
		offsetX = fRecord->offsetX;
		offsetY = fRecord->offsetY;
		nativeWidth = fRecord->nativeWidth;
		nativeHeight = fRecord->nativeHeight;
		unobscured = fRecord->unobscured;
	}
	if (offsetX != fShownOffsetX || offsetY != fShownOffsetY)
		return false;
	const int64 width = static_cast<int64>(std::floor(from.right) - std::floor(from.left)) + 1;
	const int64 height = static_cast<int64>(std::floor(from.bottom) - std::floor(from.top)) + 1;
	const int64 fromX = static_cast<int64>(std::floor(from.left)) - offsetX;
	const int64 fromY = static_cast<int64>(std::floor(from.top)) - offsetY;
	const int64 toX = static_cast<int64>(std::floor(to.left)) - offsetX;
	const int64 toY = static_cast<int64>(std::floor(to.top)) - offsetY;
	auto fits = [](int64 v) { return v >= -32768 && v <= 32767; };
	if (width <= 0 || height <= 0 || width > 65535 || height > 65535 || !fits(fromX) ||
	    !fits(fromY) || !fits(toX) || !fits(toY))
		return false;
	xcb_connection_t* c = fConnection->Connection();
	// A copy from a part of the window that is covered, or outside it,
	// cannot take pixels X does not have: X reports what it could not copy
	// as GraphicsExpose, which the event thread passes on as an expose.
	// Every copy with that report also gets a NoExpose when nothing was
	// lost, one event per copy. A copy wholly inside a window that X last
	// called unobscured loses nothing and goes without it. Should X have
	// covered the window before this copy, its VisibilityNotify is on the
	// way and the event thread, seeing the window leave that state, has
	// the kit present the whole window again after this copy.
	// Inside means inside the window as of the last flush: a window grown
	// in this pass holds nothing yet in what it gained.
	const bool inside = fromX >= 0 && fromY >= 0 && fromX + width <= fShownWidth &&
	                    fromY + height <= fShownHeight && fShownWidth <= nativeWidth &&
	                    fShownHeight <= nativeHeight;
	const bool quiet = unobscured && inside;
	xcb_gcontext_t& gc = quiet ? fQuietCopyGc : fCopyGc;
	if (gc == XCB_NONE) {
		gc = xcb_generate_id(c);
		const uint32 exposures = quiet ? 0 : 1;
		xcb_create_gc(c, gc, fWindow, XCB_GC_GRAPHICS_EXPOSURES, &exposures);
	}
	cairo_surface_flush(fSurface);
	std::lock_guard lock(fConnection->Lock());
	const xcb_void_cookie_t copy = xcb_copy_area(
	        c, fWindow, fWindow, gc, static_cast<int16>(fromX), static_cast<int16>(fromY),
	        static_cast<int16>(toX), static_cast<int16>(toY), static_cast<uint16>(width),
	        static_cast<uint16>(height));
	// X exposes what a window gains when it grows (its new frame went out
	// before this copy): a copy of pixels X has whole paints that part as
	// an upload would, and counts as painted there (X11WindowRecord), so
	// that the expose brings no second upload. Only what lies in the rows
	// and columns gained: no expose of the old part can be over by a copy
	// of pixels that loss may have reached.
	if (quiet) {
		const int64 right = std::min<int64>(toX + width, nativeWidth);
		const int64 bottom = std::min<int64>(toY + height, nativeHeight);
		auto note = [&](int64 left, int64 top) {
			if (left < right && top < bottom)
				fRecord->NotePainted(X11WindowRecord::Painted{
				        copy.sequence, static_cast<int32>(left), static_cast<int32>(top),
				        static_cast<int32>(right - left), static_cast<int32>(bottom - top)});
		};
		note(std::max<int64>(toX, 0), std::max<int64>(toY, fShownHeight));
		note(std::max<int64>(toX, fShownWidth), std::max<int64>(toY, 0));
	}
	return true;
}

bool X11Window::GrowsKeepingPixels()
{
	if (fWindow == XCB_NONE)
		return false;
	// A managed window's resize is the window manager's to make, later; a
	// covered window is raised by its new frame, and what the cover hid
	// is then lost without a report for the copies that read it. Should X
	// have covered the window since it last said otherwise, its
	// VisibilityNotify is on the way and has the whole window presented
	// again (X11EventLoop::HandleVisibility).
	std::lock_guard lock(fConnection->Lock());
	return fRecord->overrideRedirect && fRecord->mapped && fRecord->unobscured;
}

void X11Window::Flush()
{
	if (fWindow == XCB_NONE)
		return;
	MapForFrame();
	{
		std::lock_guard lock(fConnection->Lock());
		fShownOffsetX = fRecord->offsetX;
		fShownOffsetY = fRecord->offsetY;
		fShownWidth = fRecord->nativeWidth;
		fShownHeight = fRecord->nativeHeight;
	}
	cairo_surface_flush(fSurface);
	xcb_flush(fConnection->Connection());
}

void X11Window::Sync()
{
	if (fWindow == XCB_NONE)
		return;
	cairo_surface_flush(fSurface);
	fConnection->RoundTrip();
}

} // namespace kit
