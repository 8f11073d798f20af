// X11Backend: the kit's display on an X server (XCB for the protocol, Cairo
// to put the kit's pixels into the windows). It makes the native windows,
// reports the primary monitor, the workspaces and the desktop panel, and
// grabs the screen for tests. kit::CreateX11Backend (X11Display.h) returns
// one; Display() picks it when the program registered it and $DISPLAY is set.
//
// Ownership: one per process, owned by the kit's display slot. The X
// connection it shares with its windows lives as long as the last of them.
// Threads: any thread, concurrently (see DisplayBackend.h).
#pragma once

#include <memory>

#include "X11Connection.h"
#include "X11Display.h"

namespace kit {

class X11Backend final : public DisplayBackend {
public:
	explicit X11Backend(std::shared_ptr<X11Connection> connection);

	const char* Name() const override { return "x11"; }
	std::unique_ptr<DisplayWindow> CreateWindow(const DisplayWindowSpec& spec) override;
	BRect ScreenFrame() override;
	// The primary monitor less the docks' struts and outside the window
	// manager's work area, asked anew at every call.
	BRect WorkArea() override;
	int32 CurrentWorkspace() override;
	int32 CountWorkspaces() override;
	// The panel as the X server shows it: a dock window, or else the edge
	// the window manager keeps out of the work area; B_ENTRY_NOT_FOUND when
	// there is neither. Read once and kept until X events say it changed
	// (X11DesktopCache).
	status_t GetDeskbar(BRect* frame, deskbar_location* location) override;
	status_t GetScreenAndDeskbar(BRect* screen, BRect* frame, deskbar_location* location) override;
	BBitmap* CaptureScreen() override;

	// For tests and diagnostics.
	X11Connection& Connection() { return *fConnection; }
	// The pixels of `area` (root coordinates) as a B_RGBA32 bitmap, opaque;
	// NULL when the root's pixel format is not 32 bits of 8-bit channels.
	BBitmap* CaptureArea(BRect area);

private:
	// GetDeskbar without first looking for unseen events.
	status_t KnownDeskbar(BRect monitor, BRect* frame, deskbar_location* location);

	std::shared_ptr<X11Connection> fConnection;
};

} // namespace kit
