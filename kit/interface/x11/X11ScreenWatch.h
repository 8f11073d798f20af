// X11ScreenWatch: tells the event loop when the screen's geometry changed:
// the root window's size, or the primary monitor's place and size (RandR:
// a new mode, a monitor set, moved or removed, a change of the primary
// one). RandR's events and the root's ConfigureNotify come several to a
// change, and some (a monitor set with xrandr --setmonitor) leave the
// root's size as it was; the watch compares with what it saw last, so that
// each real change is reported once.
//
// Ownership: one per X11EventLoop. Threads: the event thread only.
#pragma once

#include <xcb/xcb.h>

#include "Rect.h"

namespace kit {

class X11Connection;

class X11ScreenWatch {
public:
	explicit X11ScreenWatch(X11Connection& connection);

	// Whether `event` can change the screen's geometry: a ConfigureNotify of
	// the root window, RandR's screen change or its notify events.
	bool Concerns(const xcb_generic_event_t* event) const;
	// Reads the geometry again (after such an event, once the desktop
	// cache is stale): true, with the primary monitor, when it differs from
	// the last seen.
	bool Changed(BRect* monitor);

private:
	X11Connection& fConnection;
	BRect fMonitor;
	int32 fRootWidth;
	int32 fRootHeight;
};

} // namespace kit
