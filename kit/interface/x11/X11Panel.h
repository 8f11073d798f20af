// Finding the desktop panel on X: the dock windows (_NET_WM_WINDOW_TYPE_DOCK)
// that are mapped, with the screen edge their struts reserve; and, where
// the panel is no window of its own (desktops whose compositor draws it),
// the space that the window manager keeps free of the work area. ChoosePanel
// and PanelFromWorkArea are the pure rules that turn what was read into
// BDeskbar's frame and location, so they are tested without a server; the
// readers ask the server anew at every call (a panel that moved or appeared
// is seen at once).
//
// Threads: any thread (ReadDocks only sends XCB requests).
#pragma once

#include <vector>

#include "Deskbar.h"
#include "Rect.h"

namespace kit {

class X11Connection;

struct DockInfo {
	BRect frame; // root coordinates, edges included
	// _NET_WM_STRUT(_PARTIAL)'s first four values: the space reserved at the
	// left, right, top and bottom edges of the root window (pixels).
	uint32 strut[4] = {0, 0, 0, 0};
};

enum { kStrutLeft = 0, kStrutRight = 1, kStrutTop = 2, kStrutBottom = 3 };

// Picks the panel among `docks` for a window placed on `monitor`, and the
// location that describes it. The edge is the one its strut reserves most
// of (or, without a strut, the monitor edge it lies nearest); a bar over at
// least half the monitor's side is B_DESKBAR_TOP or B_DESKBAR_BOTTOM, and
// anything else sits in the corner on the side of its centre. Docks with a
// strut come first, then docks on the monitor, then by edge: top, bottom,
// right, left. False when there is no dock.
bool ChoosePanel(BRect monitor, const std::vector<DockInfo>& docks, BRect* frame,
                 deskbar_location* location);

// The band of `monitor` that the work area leaves out, when there is one:
// the widest of the four edges (ties in the order top, bottom, right,
// left), as a bar across the monitor (B_DESKBAR_TOP or B_DESKBAR_BOTTOM) or
// a column (B_DESKBAR_LEFT_TOP or B_DESKBAR_RIGHT_TOP).
bool PanelFromWorkArea(BRect monitor, BRect workArea, BRect* frame, deskbar_location* location);

// The room on `monitor` that the docks' struts leave (each strut reserves a
// band along an edge of the root window, `root`), cut further to the window
// manager's `workArea` when that is valid and meets the monitor.
BRect MonitorWorkArea(BRect monitor, BRect root, const std::vector<DockInfo>& docks,
                      BRect workArea);

// The mapped dock windows: the window manager's clients (_NET_CLIENT_LIST)
// and the root window's children.
std::vector<DockInfo> ReadDocks(X11Connection& connection);

// The current workspace's work area (_NET_WORKAREA), root coordinates;
// false without a window manager that publishes it.
bool ReadWorkArea(X11Connection& connection, BRect* workArea);

} // namespace kit
