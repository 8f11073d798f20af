// X11EventLoop: the x11 display's event thread. It reads every X event of
// the connection and turns it into a kit message posted to the looper of
// the window it concerns (see DisplayBackend.h for the messages and their
// fields): exposes, mouse buttons and motion, keys, the window manager's
// close request, workspace switches (_NET_CURRENT_DESKTOP on the root) and
// root resizes; it also keeps the desktop cache (X11DesktopCache) honest
// and tells the windows whether X calls them wholly visible (copies inside
// such a window need no report of what they could not copy).
// It never calls window code and never waits long on a
// window: a window whose queue stays full loses the event.
//
// Ownership: one per X11Connection, which starts it once connected and
// stops it (a client message to its own hidden window) before it
// disconnects. Threads: its state is its thread's own; it reaches the window
// register only under the connection's lock.
#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "Messenger.h"
#include "X11Keyboard.h"
#include "X11ScreenWatch.h"

namespace kit {

class X11Connection;

class X11EventLoop {
public:
	explicit X11EventLoop(X11Connection& connection);
	~X11EventLoop();
	X11EventLoop(const X11EventLoop&) = delete;
	X11EventLoop& operator=(const X11EventLoop&) = delete;

	// Returns once this thread has handled every event X sent before the
	// call (a property change of our hidden window goes around X and back
	// through the thread); at most two seconds. Returns at once on the
	// event thread itself.
	void Sync();
	// Whether X may have sent events that this thread has not handled yet:
	// it is handling some, or some wait unread on the connection. Cheap (no
	// request to X).
	bool MayHaveUnseenEvents();

private:
	void Run();
	void HandleEvent(xcb_generic_event_t* event);
	// Marks the connection's desktop cache stale when `event` may change the
	// panel or the monitors: anything about the root's size, work area,
	// client list or workspaces, windows other than ours, docks' struts, and
	// RandR's changes.
	void WatchDesktop(const xcb_generic_event_t* event);
	// `sequence`: the request X had processed when it made the expose;
	// with `mayBeRepainted`, what the window's uploads since painted again
	// is not lost.
	void HandleExpose(const xcb_expose_event_t* event, uint32 sequence = 0,
	                  bool mayBeRepainted = true);
	// Keeps the record's account of whether the window is wholly visible;
	// when it stops being so, the whole window is presented again (see
	// X11Window::CopyArea).
	void HandleVisibility(const xcb_visibility_notify_event_t* event);
	void HandleButton(const xcb_button_press_event_t* event, bool pressed);
	void HandleMotion(const xcb_motion_notify_event_t* event);
	// The looper of our window `window` and a point of it in the kit
	// window's coordinates; false when the window is not ours.
	bool PointerTarget(xcb_window_t window, int32 x, int32 y, BMessenger* target, BPoint* where);
	void HandleKey(const xcb_key_press_event_t* event);
	void HandleProperty(const xcb_property_notify_event_t* event);
	void HandleClientMessage(const xcb_client_message_event_t* event);
	void HandleRootConfigure(const xcb_configure_notify_event_t* event);
	// After an event that can change the screen's geometry: posts
	// B_SCREEN_CHANGED to every window when it did change.
	void ScreenMayHaveChanged();
	// Tells the windows on either workspace (nothing when from == to) and
	// raises the unmanaged windows above those of the new workspace.
	void WorkspaceSwitched(int32 from, int32 to);
	static void Post(const BMessenger& target, BMessage* message, bigtime_t timeout);

	X11Connection& fConnection;
	xcb_atom_t fWakeAtom = XCB_NONE;
	xcb_window_t fWakeWindow = XCB_NONE; // unmapped; receives the stop request
	xcb_atom_t fSyncAtom = XCB_NONE;      // changed on fWakeWindow by Sync
	std::mutex fSyncLock;                 // guards the two counts; orders the changes
	std::condition_variable fSynced;
	uint64_t fSyncAsked = 0, fSyncSeen = 0;
	std::atomic<bool> fBusy{false}; // between an event read and an empty queue
	std::unique_ptr<X11Keyboard> fKeyboard;
	// The last press, to count multiple clicks.
	xcb_timestamp_t fLastPressTime = 0;
	uint8 fLastPressButton = 0;
	int32 fLastPressX = 0, fLastPressY = 0;
	int32 fClicks = 0;
	X11ScreenWatch fScreenWatch;
	std::thread fThread; // last: it starts on everything above
};

} // namespace kit
