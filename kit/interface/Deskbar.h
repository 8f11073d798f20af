// BDeskbar: where the desktop panel is. Frame() is the panel's frame in
// screen coordinates and Location() the screen edge or corner it sits on;
// both are asked of the display anew at every call (so a panel that moved
// is seen at the next call).
//
// x11: the panel is the dock window with a strut; with none, a point at the
// top right corner of the primary monitor (B_DESKBAR_RIGHT_TOP). headless:
// a virtual panel of 160 x 60 pixels at the top right of the virtual screen.
// On both displays KIT_DESKBAR=LOCATION or KIT_DESKBAR=LOCATION:L,T,R,B
// (LOCATION one of top, bottom, left-top, right-top, left-bottom,
// right-bottom) sets the location, and the frame or a default frame for
// that location (a 24-pixel bar across the screen for top and bottom, a
// 160 x 60 block in the corner otherwise).
//
// WorkArea() is the room windows have on the panel's monitor: the monitor
// less the space that panels reserve (x11: the struts of the dock windows
// and the window manager's work area; headless and KIT_DESKBAR: the screen
// less the panel when it is a bar across the top or the bottom).
//
// Threads: any thread.
#pragma once

#include "Rect.h"
#include "SupportDefs.h"

enum deskbar_location {
	B_DESKBAR_TOP,
	B_DESKBAR_BOTTOM,
	B_DESKBAR_LEFT_TOP,
	B_DESKBAR_RIGHT_TOP,
	B_DESKBAR_LEFT_BOTTOM,
	B_DESKBAR_RIGHT_BOTTOM,
};

class BDeskbar {
public:
	BDeskbar();
	~BDeskbar();

	BRect Frame() const;
	deskbar_location Location(bool* isExpanded = NULL) const;
	bool IsExpanded() const { return true; }
	// DeskbarWorkArea.cpp.
	BRect WorkArea() const;
};

namespace kit {
// Whether KIT_DESKBAR is set (to anything): only then is the screen's frame
// needed to read it.
bool DeskbarInEnvironment();
// The panel as KIT_DESKBAR describes it; false when the variable is unset
// or malformed (a malformed value is reported once on standard error).
bool DeskbarFromEnvironment(BRect screen, BRect* frame, deskbar_location* location);
// The default frame of a virtual panel at `location` on `screen`.
BRect DefaultDeskbarFrame(deskbar_location location, BRect screen);
// The room `screen` leaves beside a panel of `frame` at `location`: the
// screen without the panel's rows for a bar at the top or the bottom, the
// whole screen for a panel in a corner (it reserves no edge).
BRect WorkAreaBeside(BRect screen, BRect frame, deskbar_location location);
} // namespace kit
