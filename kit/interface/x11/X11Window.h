// X11Window: the native X window behind one kit window. The kit draws the
// window into its own Cairo image surface; this class keeps an X window
// where the kit's frame lies on the root window and copies the kit's pixels
// into it: through MIT-SHM where X offers it (X11SharedImage), else through
// a Cairo XCB surface.
//
// A kit frame can be far larger than the screen (a column of thousands of
// notices): the X window then covers only the part on the root window, so
// it never exceeds the root's size (X's own limit is 32767 pixels a side)
// and nothing off the screen is allocated. Events are translated back to
// the kit's window coordinates through the record's offset.
//
// Ownership: created by X11Backend::CreateWindow, owned by the kit window.
// Threads: called by the thread that holds the kit window's lock, one call
// at a time (see DisplayBackend.h); shares its record with the event thread
// under the connection's lock.
#pragma once

#include <memory>

#include "DisplayBackend.h"
#include "X11Connection.h"
#include "X11SharedImage.h"

namespace kit {

class X11Window final : public DisplayWindow {
public:
	X11Window(std::shared_ptr<X11Connection> connection, const DisplayWindowSpec& spec);
	~X11Window() override;

	// False when the X window could not be made.
	bool IsValid() const { return fWindow != XCB_NONE; }
	xcb_window_t NativeWindow() const { return fWindow; }

	void Show() override;
	void Hide() override;
	void SetFrame(BRect frame) override;
	void SetTitle(const char* title) override;
	void SetWorkspaces(uint32 workspaces) override;
	void SetFlags(uint32 flags) override;
	void Present(cairo_surface_t* surface, BPoint origin, BRect area) override;
	bool CopyArea(BRect from, BRect to) override;
	// An unmanaged window that X last called wholly visible: X resizes it
	// at once, keeps its pixels in place (north-west bit gravity) and
	// raises it, which loses nothing of a window that nothing covers.
	bool GrowsKeepingPixels() override;
	void Flush() override;
	void Sync() override;

	// Whether a window of this type and these flags is kept outside the
	// window manager's care (see the .cpp for why).
	static bool WantsOverrideRedirect(window_type type, uint32 flags);

private:
	// Maps a shown window that has not presented a frame since it was
	// shown; whether the window is mapped.
	bool MapForFrame();
	bool MapForFrameLocked(); // with the connection's lock held
	void ApplyGeometry();
	void SetHints();
	void SetSizeHints();

	std::shared_ptr<X11Connection> fConnection;
	std::shared_ptr<X11WindowRecord> fRecord;
	xcb_window_t fWindow = XCB_NONE;
	cairo_surface_t* fSurface = nullptr; // Cairo's view of fWindow
	std::unique_ptr<X11SharedImage> fShared; // uploads through MIT-SHM where it works
	xcb_gcontext_t fCopyGc = XCB_NONE; // for CopyArea: reports what it could not copy
	xcb_gcontext_t fQuietCopyGc = XCB_NONE; // for CopyArea in an unobscured window: no reports
	// The offset (X11WindowRecord) of what the X window shows, as of the last
	// Flush: copies need the pixels where they were presented.
	int32 fShownOffsetX = 0, fShownOffsetY = 0;
	// The X window's size as of the last Flush: where it holds the pixels
	// presented (a copy made after a resize in the same pass reads there).
	int32 fShownWidth = 0, fShownHeight = 0;
	window_type fType;
	uint32 fFlags;
	uint32 fWorkspaces;
	BRect fFrame; // the kit's frame, screen coordinates
	// The X window's geometry now (root coordinates, pixels).
	int32 fNativeX = 0, fNativeY = 0, fNativeWidth = 1, fNativeHeight = 1;
};

} // namespace kit
