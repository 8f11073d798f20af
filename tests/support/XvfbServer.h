// XvfbServer: a private X server for one test (or benchmark) process. It
// starts Xvfb on a display number that Xvfb itself finds free (-displayfd),
// waits until the server is ready, and stops it again when destroyed. The
// server dies with the process should the process end without cleaning up.
//
// XTestClient: a second X client, as a user's desktop would be: it makes
// dock windows with struts, switches workspaces the way a window manager
// does (root properties), clicks through the XTEST extension, and reads
// back what the kit's windows look like to other clients.
//
// Threads: the test's thread only.
#pragma once

#include <xcb/xcb.h>

#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace kit::test {

class XvfbServer {
public:
	// Starts Xvfb with one screen of `width` x `height` at 24 bits.
	XvfbServer(int width = 1280, int height = 800);
	~XvfbServer();
	XvfbServer(const XvfbServer&) = delete;
	XvfbServer& operator=(const XvfbServer&) = delete;

	bool IsRunning() const { return !fDisplay.empty(); }
	// ":N", for $DISPLAY.
	const std::string& Display() const { return fDisplay; }
	const std::string& Error() const { return fError; }
	// Ends the X server now (and waits until it is gone), as a person
	// killing it would; the display stays named.
	void Kill();

private:
	pid_t fPid = -1;
	std::string fDisplay;
	std::string fError;
};

struct WindowGeometry {
	int x = 0, y = 0, width = 0, height = 0; // root coordinates
	bool viewable = false;
	bool overrideRedirect = false;
};

class XTestClient {
public:
	explicit XTestClient(const std::string& display);
	~XTestClient();
	XTestClient(const XTestClient&) = delete;
	XTestClient& operator=(const XTestClient&) = delete;

	bool IsConnected() const { return fConnection && !xcb_connection_has_error(fConnection); }
	xcb_connection_t* Connection() const { return fConnection; }
	xcb_window_t Root() const { return fRoot; }
	xcb_atom_t Atom(const char* name);

	// A mapped dock window (_NET_WM_WINDOW_TYPE_DOCK) with the given
	// geometry and _NET_WM_STRUT_PARTIAL (left, right, top, bottom).
	xcb_window_t MakeDock(int x, int y, int width, int height, const std::vector<uint32_t>& strut);
	void MoveWindow(xcb_window_t window, int x, int y, int width, int height);
	// Makes the screen's one monitor (RandR 1.5) the given area with
	// `xrandr --setmonitor`; false when that failed.
	bool SetMonitor(int x, int y, int width, int height);
	void DestroyWindow(xcb_window_t window);
	// An ordinary window, mapped; covers others where it lies.
	xcb_window_t MakePlainWindow(int x, int y, int width, int height);

	// What a window manager publishes: the number of workspaces and the
	// current one.
	void SetWorkspaces(uint32_t count, uint32_t current);

	// The top-level window whose WM_NAME is `title`, or XCB_NONE.
	xcb_window_t FindWindow(const std::string& title);
	// Waits (bounded) until such a window is viewable; XCB_NONE if it never is.
	xcb_window_t WaitForViewable(const std::string& title);
	// Waits until `condition` holds, asking again after each event this
	// client sees (windows made, mapped, moved, properties changed); false
	// after a generous limit.
	bool WaitUntil(const std::function<bool()>& condition);
	WindowGeometry Geometry(xcb_window_t window);
	std::vector<uint32_t> Cardinals(xcb_window_t window, const char* property, xcb_atom_t type);
	// The WM_HINTS input field (-1 when there are no hints or no input flag).
	int InputHint(xcb_window_t window);
	xcb_window_t InputFocus();

	// Moves the pointer to (x, y) on the root and presses the X buttons in
	// order (1 left, 2 middle, 3 right), then releases them in reverse.
	void Click(int x, int y, const std::vector<uint8_t>& buttons);
	// Presses and releases the key that gives `keysym` (e.g. 0xff0d Return)
	// with the pointer where it is.
	void PressKey(uint32_t keysym);
	// Presses the keys of these key codes in order, then releases them in
	// reverse (e.g. AltGr, then Q).
	void PressKeys(const std::vector<uint8_t>& keycodes);
	// Asks `window` to close, as a window manager does (WM_DELETE_WINDOW).
	void RequestClose(xcb_window_t window);
	// The screen's pixels in that area, 0x00RRGGBB each, row by row.
	std::vector<uint32_t> Pixels(int x, int y, int width, int height);
	void RoundTrip();

private:
	std::string fDisplay;
	xcb_connection_t* fConnection = nullptr;
	xcb_window_t fRoot = XCB_NONE;
	xcb_visualid_t fVisual = 0;
};

} // namespace kit::test
