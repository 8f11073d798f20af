// The seam between the interface kit and a display. The kit draws every
// window itself, with Cairo, into an image surface that it keeps; a display
// backend only puts those pixels on a screen and reports what happens there.
// Two backends exist: headless (kit/interface, rendering into memory on a
// virtual screen) and x11 (kit/interface/x11, XCB). Display() picks one per
// process: KIT_BACKEND=x11|headless forces it; otherwise x11 when $DISPLAY
// is set (and the program registered the x11 backend and it can connect),
// else headless.
//
// Backend → kit: the backend never calls window code. It posts messages to
// the messenger of each window (DisplayWindowSpec::target), from its own
// event thread if it has one:
//   B_MOUSE_DOWN, B_MOUSE_UP  "where" (BPoint, window coordinates),
//                             "screen_where" (BPoint), "buttons" (int32: 1
//                             primary, 2 secondary, 4 tertiary, combinations
//                             as sums; for B_MOUSE_UP the buttons still
//                             down), "modifiers" (int32), "clicks" (int32),
//                             "when" (int64, system_time())
//   B_MOUSE_MOVED             "where", "screen_where", "buttons", "when"
//   B_INVALIDATE              "rect" (BRect, window coordinates): the
//                             display lost these pixels (an expose); the
//                             kit presents them again
//   B_WORKSPACE_ACTIVATED     "workspace" (int32), "active" (bool), "when":
//                             the current workspace changed; sent to every
//                             window shown on both workspaces (for a window
//                             on all workspaces: on every switch), once with
//                             active false for the old one if wanted and once
//                             with active true for the new one
//   B_SCREEN_CHANGED          "frame" (BRect): the screen changed size
//   B_KEY_DOWN                "bytes" (string, UTF-8), "key" (int32),
//                             "modifiers" (int32)
//   B_QUIT_REQUESTED          the user asked to close the window
//
// Kit → backend: DisplayBackend and DisplayWindow below. Threads: a
// DisplayWindow is called by the thread that holds its window's lock (the
// window's thread or a thread that locked it), one call at a time; the
// backend object is called from any thread, concurrently for different
// windows, and must lock what it shares.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Alert.h"
#include "Bitmap.h"
#include "Deskbar.h"
#include "InterfaceDefs.h"
#include "Messenger.h"
#include "Rect.h"
#include "String.h"

typedef struct _cairo_surface cairo_surface_t;

namespace kit {

// What a native window is to be. `frame` is the content area in screen
// coordinates (edges included: a frame from 0 to 99 is 100 pixels wide).
struct DisplayWindowSpec {
	BRect frame;
	BString title;
	window_type type = B_TITLED_WINDOW;
	uint32 flags = 0;                        // B_AVOID_FRONT, B_AVOID_FOCUS, B_NOT_CLOSABLE, ...
	uint32 workspaces = B_CURRENT_WORKSPACE; // B_ALL_WORKSPACES or a mask
	BMessenger target;                       // the window's looper: where events are posted
};

// One native window. Created hidden; destroyed with the object.
//
// The frame may be far larger than the screen (thousands of pixels tall):
// the backend must then size its native window to what the screen can show
// and never ask the display for more (no huge allocation, no protocol
// error). The kit likewise presents only the part that lies on the screen.
class DisplayWindow {
public:
	virtual ~DisplayWindow() = default;

	virtual void Show() = 0;
	virtual void Hide() = 0;
	// Moves and resizes in one step. A shown window may keep the change
	// until the Flush that ends the pass presenting it, so that the display
	// gets the new frame and its pixels at once.
	virtual void SetFrame(BRect frame) = 0;
	virtual void SetTitle(const char* title) = 0;
	virtual void SetWorkspaces(uint32 workspaces) = 0;
	virtual void SetFlags(uint32 flags) { (void)flags; }

	// Puts pixels on the display. `surface` is a Cairo image surface
	// (CAIRO_FORMAT_RGB24) whose pixel (0, 0) is the window pixel `origin`
	// (window coordinates: the surface holds the window's visible part).
	// `area` (window coordinates, inside the surface) changed; the backend
	// copies it before returning. Called after each update pass, and for
	// B_INVALIDATE.
	virtual void Present(cairo_surface_t* surface, BPoint origin, BRect area) = 0;
	// Moves pixels the display already shows: those of `from` (window
	// coordinates) go to `to` (the same size), as the display shows them
	// after the copies before it in this pass. Copies come before the
	// Present calls of their pass, and before its SetFrame unless
	// GrowsKeepingPixels said otherwise. False when the display cannot
	// copy (then the caller presents `to`); the default.
	virtual bool CopyArea(BRect from, BRect to)
	{
		(void)from;
		(void)to;
		return false;
	}
	// Whether a SetFrame given now that keeps the window's place and only
	// makes it wider or taller leaves the pixels it shows where they are,
	// at once, so that the copies of the same pass may follow it and write
	// into what it gained (they still read only the part it had). The
	// default: no.
	virtual bool GrowsKeepingPixels() { return false; }
	// Ends the presents of one update pass (one or more Present calls):
	// the backend sends them on (x11: flush the connection) and records the
	// change (headless: the snapshot).
	virtual void Flush() {}
	// Returns once everything presented so far is on the display.
	virtual void Sync() {}
};

// What BAlert asks the display to show.
struct AlertSpec {
	BString title;
	BString text;
	std::vector<BString> buttons; // one to three labels
	button_width width = B_WIDTH_AS_USUAL;
	alert_type type = B_INFO_ALERT;
};

class DisplayBackend {
public:
	virtual ~DisplayBackend() = default;

	// "x11" or "headless".
	virtual const char* Name() const = 0;

	// A new native window, hidden; NULL when the display refuses.
	virtual std::unique_ptr<DisplayWindow> CreateWindow(const DisplayWindowSpec& spec) = 0;

	// The primary monitor in screen coordinates, e.g. (0, 0, 1279, 799).
	virtual BRect ScreenFrame() = 0;
	// All that windows can be seen on (every monitor; the X root window), in
	// screen coordinates. A window keeps pixels for its part inside this.
	virtual BRect DesktopFrame() { return ScreenFrame(); }
	// The part of the primary monitor that windows may use: the monitor
	// less the space the desktop's panels reserve. The default is the whole
	// monitor (the headless panel is a corner block that reserves nothing).
	virtual BRect WorkArea() { return ScreenFrame(); }
	virtual int32 CurrentWorkspace() { return 0; }
	virtual int32 CountWorkspaces() { return 1; }

	// The desktop panel (KIT_DESKBAR is applied by BDeskbar before this is
	// asked): B_OK with its frame and location, or B_ENTRY_NOT_FOUND when
	// the display has none.
	virtual status_t GetDeskbar(BRect* frame, deskbar_location* location) = 0;
	// ScreenFrame and GetDeskbar in one question, for BDeskbar, which needs
	// both for each answer: a display that looks for news from its server
	// before it answers (x11) looks once instead of twice.
	virtual status_t GetScreenAndDeskbar(BRect* screen, BRect* frame, deskbar_location* location)
	{
		*screen = ScreenFrame();
		return GetDeskbar(frame, location);
	}

	// Runs a modal alert itself and returns the index of the chosen button,
	// blocking the calling thread only. The default returns B_UNSUPPORTED,
	// which makes BAlert show itself as a kit window (a B_MODAL_WINDOW drawn
	// by the kit like any other, centred on the screen, answering clicks on
	// its buttons, Enter for the last button, and a close request as the
	// last button). The headless backend writes the alert to standard error
	// and returns 0.
	virtual int32 RunAlert(const AlertSpec& alert)
	{
		(void)alert;
		return B_UNSUPPORTED;
	}

	// What the screen shows now, as a B_RGBA32 bitmap of ScreenFrame()'s
	// size (for tests and snapshots); NULL when the backend cannot tell.
	virtual BBitmap* CaptureScreen() { return nullptr; }
};

// The process's display, chosen at the first call. Never NULL.
DisplayBackend& Display();

// Installs `backend` as the process's display (tests); NULL goes back to
// the automatic choice at the next Display() call. Windows that exist keep
// their native windows from the old backend: switch only with none open.
void SetDisplay(std::unique_ptr<DisplayBackend> backend);

// A display that a backend library offers. Backends live in libraries of
// their own that link this one (never the other way round); a program that
// wants one calls that library's registration function (for x11,
// kit::RegisterX11Display() in X11Display.h) before its first window.
//   name      what KIT_BACKEND names it by ("x11")
//   wanted    whether the automatic choice tries it (x11: $DISPLAY is set)
//   create    a new backend, or NULL with *error set when it cannot (the
//             backend says why on standard error)
struct DisplayBackendFactory {
	const char* name;
	bool (*wanted)();
	std::unique_ptr<DisplayBackend> (*create)(status_t* error);
};

// Adds `factory` for the choice Display() makes; registering a name again
// replaces the earlier one. Any thread; takes effect for a choice not yet
// made. Display() picks the backend KIT_BACKEND=<name> names ("headless" is
// always there), else the first registered one that is wanted and can be
// created, else headless.
void RegisterDisplayBackend(const DisplayBackendFactory& factory);

// The headless display (kit/interface/HeadlessBackend.cpp). Reads
// KIT_SCREEN=WxH (default 1280x800) and KIT_SNAPSHOT=FILE.png.
std::unique_ptr<DisplayBackend> CreateHeadlessBackend();

// Test support: `observer` sees every frame the headless displays of this
// process present, as the whole screen (B_RGBA32): after each update pass
// of a shown window, and when a window is shown, hidden or moved. An empty
// function stops it. It is called from the thread that changed the screen,
// with the display's lock held: it must not call into the kit.
void SetHeadlessFrameObserver(std::function<void(const BBitmap& screen)> observer);

// Test support for KIT_SNAPSHOT: the snapshots the headless displays of this
// process have written so far; a wait (bounded, 20 seconds) until at least
// `count` are; and the owed snapshot of the process's display written at
// once, in the calling thread (which holds no window's lock).
uint64 HeadlessSnapshotsWritten();
bool WaitForHeadlessSnapshots(uint64 count);
void WriteHeadlessSnapshotNow();

// Test support: a copy of the window's pixels as last drawn, after drawing
// every pending update (the window is locked for it; do not call it from a
// thread that holds another window's lock in a way that could deadlock).
// The bitmap is B_RGBA32 and covers the window's visible part; `*area`
// (when given) receives that part in window coordinates (the whole Bounds()
// unless the window runs off the screen). NULL when nothing is visible.
BBitmap* CopyWindowPixels(BWindow* window, BRect* area = nullptr);

} // namespace kit
