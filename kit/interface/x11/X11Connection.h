// X11Connection: one process's link to an X server, shared by the x11
// display backend and every native window it made. It owns the XCB
// connection, the atoms the kit uses, the register of native windows and the
// event thread, which turns X events into kit messages posted to the
// windows' loopers (see DisplayBackend.h for the messages and their fields).
//
// Ownership: held through shared_ptr by X11Backend and by each X11Window, so
// a window that outlives the backend object still has a live connection.
// Threads: XCB is thread-safe; every method may be called from any thread.
// The window register is guarded by fLock. Only the event thread reads
// events; it never calls window code, it only posts messages.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Messenger.h"
#include "Rect.h"
#include "X11Keyboard.h"

struct _cairo_surface;

namespace kit {

// What the event thread needs to know about one native window. The owning
// X11Window changes the fields under X11Connection's lock.
struct X11WindowRecord {
	BMessenger target;
	uint32 workspaces = 0; // the kit's mask; B_ALL_WORKSPACES for all
	int32 offsetX = 0;     // window coordinate of the native window's (0, 0)
	int32 offsetY = 0;
	bool overrideRedirect = false;
	bool shown = false;   // shown by the kit (it may still be unmapped)
	bool hasArea = false; // some of it lies on the root window
	bool mapped = false;
	// Filled by the event thread while it gathers one burst of exposes.
	int32 exposeLeft = 0, exposeTop = 0, exposeRight = -1, exposeBottom = -1;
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
	// else the whole root window.
	BRect PrimaryMonitor();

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

	// X protocol errors seen by the event thread since the start (each is
	// also reported on standard error): a sign of a bug in the backend.
	int32 ErrorCount() const { return fErrors.load(); }

private:
	X11Connection() = default;
	bool Setup(const char* display, std::string* error);
	void EventLoop();
	void HandleEvent(xcb_generic_event_t* event);
	void HandleExpose(const xcb_expose_event_t* event);
	void HandleButton(const xcb_button_press_event_t* event, bool pressed);
	void HandleMotion(const xcb_motion_notify_event_t* event);
	void HandleKey(const xcb_key_press_event_t* event);
	void HandleProperty(const xcb_property_notify_event_t* event);
	void HandleClientMessage(const xcb_client_message_event_t* event);
	void HandleRootConfigure(const xcb_configure_notify_event_t* event);
	// Tells the windows on either workspace (nothing when from == to) and
	// raises the unmanaged windows above those of the new workspace.
	void WorkspaceSwitched(int32 from, int32 to);
	// The record of `window` and a copy of its target, under the lock.
	std::shared_ptr<X11WindowRecord> Find(xcb_window_t window);
	static void Post(const BMessenger& target, BMessage* message, bigtime_t timeout);

	xcb_connection_t* fConnection = nullptr;
	xcb_screen_t* fScreen = nullptr;
	int fScreenNumber = 0;
	xcb_visualtype_t* fVisual = nullptr;
	xcb_ewmh_connection_t fEwmh{};
	bool fEwmhReady = false;
	xcb_atom_t fWmDeleteWindow = XCB_NONE;
	xcb_atom_t fMotifWmHints = XCB_NONE;
	xcb_atom_t fWakeAtom = XCB_NONE;
	xcb_window_t fWakeWindow = XCB_NONE; // unmapped; receives the stop request
	bool fHasRandr = false;
	std::atomic<int32> fRootWidth{0};
	std::atomic<int32> fRootHeight{0};
	std::atomic<int32> fErrors{0};

	std::mutex fLock; // guards fWindows and the records' fields
	std::map<xcb_window_t, std::shared_ptr<X11WindowRecord>> fWindows;

	std::atomic<int32> fWorkspace{0}; // written by the event thread only

	// Event thread state (touched by the event thread only).
	std::unique_ptr<X11Keyboard> fKeyboard;
	xcb_timestamp_t fLastPressTime = 0;
	uint8 fLastPressButton = 0;
	int32 fLastPressX = 0, fLastPressY = 0;
	int32 fClicks = 0;

	std::thread fEventThread;
};

} // namespace kit
