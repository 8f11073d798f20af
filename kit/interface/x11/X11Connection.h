// X11Connection: one process's link to an X server, shared by the x11
// display backend and every native window it made. It owns the XCB
// connection, the atoms the kit uses, the register of native windows and
// the event loop (X11EventLoop), which turns X events into kit messages.
//
// Ownership: held through shared_ptr by X11Backend and by each X11Window, so
// a window that outlives the backend object still has a live connection.
// Threads: XCB is thread-safe; every method may be called from any thread.
// The window register and the records' fields are guarded by Lock().
#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Messenger.h"
#include "Rect.h"
#include "X11DesktopCache.h"

struct _cairo_surface;

namespace kit {

class X11EventLoop;

// What the event thread needs to know about one native window. The owning
// X11Window changes the fields under X11Connection's lock.
struct X11WindowRecord {
	BMessenger target;
	uint32 workspaces = 0; // the kit's mask; B_ALL_WORKSPACES for all
	int32 offsetX = 0;     // window coordinate of the native window's (0, 0)
	int32 offsetY = 0;
	bool overrideRedirect = false;
	bool shown = false;   // shown by the kit (it may still be unmapped)
	bool framed = false;  // a frame was presented since it was shown
	bool hasArea = false; // some of it lies on the root window
	bool mapped = false;
	// The X window's size now (pixels), set with each change of geometry.
	int32 nativeWidth = 0, nativeHeight = 0;
	// X said the window is wholly visible (VisibilityUnobscured) and has
	// said nothing else since it was last mapped: a copy inside it then
	// loses nothing, and needs no report of what it could not copy. Set by
	// the event thread, cleared whenever the window is mapped or unmapped.
	bool unobscured = false;
	// Filled by the event thread while it gathers one burst of exposes.
	int32 exposeLeft = 0, exposeTop = 0, exposeRight = -1, exposeBottom = -1;

	// The latest uploads of the kit's pixels into the window: the X request
	// of each and the rectangle it painted (X window pixels). An expose
	// that X made before such requests were processed lost nothing that
	// the uploads did not paint again (a window mapped or grown is exposed
	// at once, and its pixels follow the map or the resize in the same
	// flush, often in several pieces).
	struct Painted {
		uint32 sequence = 0;
		int32 x = 0, y = 0, width = 0, height = 0;
	};
	static constexpr int kPaintedKept = 16;
	Painted painted[kPaintedKept];
	int paintedNext = 0;

	// Records an upload; with the connection's lock held.
	void NotePainted(const Painted& upload)
	{
		painted[paintedNext] = upload;
		paintedNext = (paintedNext + 1) % kPaintedKept;
	}
	// Whether the uploads made after request `sequence` painted the whole
	// rectangle between them; with the connection's lock held.
	bool RepaintedSince(uint32 sequence, int32 x, int32 y, int32 width, int32 height) const;
};

class X11Connection : public std::enable_shared_from_this<X11Connection> {
public:
	// Connects to `display` (NULL: $DISPLAY) and starts the event thread.
	static std::shared_ptr<X11Connection> Open(const char* display, std::string* error);
	~X11Connection();

	X11Connection(const X11Connection&) = delete;
	X11Connection& operator=(const X11Connection&) = delete;

	xcb_connection_t* Connection() const { return fConnection; }
	xcb_screen_t* Screen() const { return fScreen; }
	xcb_window_t Root() const { return fScreen->root; }
	int ScreenNumber() const { return fScreenNumber; }
	xcb_visualtype_t* Visual() const { return fVisual; }
	xcb_ewmh_connection_t& Ewmh() { return fEwmh; }
	xcb_atom_t WmDeleteWindow() const { return fWmDeleteWindow; }
	xcb_atom_t MotifWmHints() const { return fMotifWmHints; }

	// The root window's size now (it follows RandR resizes).
	int32 RootWidth() const { return fRootWidth.load(); }
	int32 RootHeight() const { return fRootHeight.load(); }

	// The primary monitor in root coordinates (edges included): the RandR
	// monitor marked primary, else the one at the origin, else the first,
	// else the whole root window. Kept from X events (DesktopCache).
	BRect PrimaryMonitor();
	// The desktop around our windows as last read; the event thread marks
	// it stale.
	X11DesktopCache& DesktopCache() { return fDesktop; }

	// The current workspace (_NET_CURRENT_DESKTOP; 0 without a window
	// manager that publishes it) and their number (at least 1).
	int32 CurrentWorkspace();
	int32 CountWorkspaces();

	// The register of native windows, for the event thread.
	void Register(xcb_window_t window, std::shared_ptr<X11WindowRecord> record);
	void Unregister(xcb_window_t window);
	std::mutex& Lock() { return fLock; }
	// Maps or unmaps `window` as its record now asks: shown, with some part
	// on the root window, and (outside the window manager's care, where X
	// shows it on every workspace) on the current workspace. Called with
	// Lock() held.
	void UpdateMapping(xcb_window_t window, X11WindowRecord& record);

	// Waits until the server has handled every request sent so far.
	void RoundTrip();
	// Returns once the event thread has handled every event X sent before
	// the call; SeeEventsIfPending only when some may be unhandled (cheap
	// otherwise), and on a looper's thread only at its first call for the
	// message the looper handles (every event X sent before the message
	// was taken). What is kept from events (DesktopCache) is then current.
	void SeeEvents();
	void SeeEventsIfPending();

	// X protocol errors seen by the event thread since the start (each is
	// also reported on standard error): a sign of a bug in the backend.
	int32 ErrorCount() const { return fErrors.load(); }

	// Whether a window with the kit's workspace mask shows on `workspace`.
	static bool OnWorkspace(uint32 mask, int32 workspace);

	// For the event loop.
	std::shared_ptr<X11WindowRecord> Find(xcb_window_t window);
	// The register itself; only with Lock() held.
	std::map<xcb_window_t, std::shared_ptr<X11WindowRecord>>& WindowsLocked();
	void SetRootSize(int32 width, int32 height);
	// The workspace the event loop last saw current; returns the one before.
	int32 ExchangeSeenWorkspace(int32 workspace) { return fWorkspace.exchange(workspace); }
	void CountError() { fErrors++; }
	// The first event code of RandR (0 without it).
	uint8 RandrFirstEvent() const { return fRandrFirstEvent; }

private:
	X11Connection() = default;
	bool Setup(const char* display, std::string* error);
	BRect ReadPrimaryMonitor();

	uint64 fSerial = 0; // unique in the process
	xcb_connection_t* fConnection = nullptr;
	xcb_screen_t* fScreen = nullptr;
	int fScreenNumber = 0;
	xcb_visualtype_t* fVisual = nullptr;
	xcb_ewmh_connection_t fEwmh{};
	bool fEwmhReady = false;
	xcb_atom_t fWmDeleteWindow = XCB_NONE;
	xcb_atom_t fMotifWmHints = XCB_NONE;
	bool fHasRandr = false;
	uint8 fRandrFirstEvent = 0;
	std::atomic<int32> fRootWidth{0};
	std::atomic<int32> fRootHeight{0};
	std::atomic<int32> fErrors{0};
	std::atomic<int32> fWorkspace{0};

	X11DesktopCache fDesktop;
	std::mutex fLock; // guards fWindows and the records' fields
	std::map<xcb_window_t, std::shared_ptr<X11WindowRecord>> fWindows;

	std::unique_ptr<X11EventLoop> fEvents; // last: it runs on all of the above
};

} // namespace kit
