// BWindow: a window on the display, and the looper whose thread handles
// everything that happens in it. The window's thread starts with the first
// Show(); from then on every hook of the window and of its views runs in
// that thread with the window locked, drawing included. Other threads talk
// to a window by posting messages, or Lock() it first.
//
// Frame() is the window's content area in screen coordinates (edges
// included, as every BRect); Bounds() the same area in window coordinates,
// with the left top at (0, 0). The window holds a top view that fills it;
// AddChild adds to that view.
//
// Show() and Hide() nest: a new window is hidden; each Hide() must be undone
// by one Show() before the window shows, and the window hides again at the
// first Hide() after it is shown.
//
// Drawing: Invalidate() on a view (or a resize, move, show) marks an area as
// needing an update; the window draws every marked area in one pass when it
// next handles its update message, then presents the pass to the display.
// The window keeps its pixels only for the part of it that lies on the screen
// (a window far taller than the screen allocates that part only).
//
// Display events reach the window as messages: B_MOUSE_DOWN / B_MOUSE_UP
// ("where" in window coordinates, "buttons", "modifiers", "clicks") go to the
// view under the mouse, whose MouseDown sees them as CurrentMessage();
// B_WORKSPACE_ACTIVATED ("workspace", "active") calls WorkspaceActivated.
//
// Scripting: the window suite "suite/vnd.Be-window" with "Frame", "Title",
// "Hidden", "Workspaces", "Flags" and "View" (the top view's children by
// index or name; a direct "View" is the top view). B_QUIT_REQUESTED sent to
// the window calls QuitRequested and, when it agrees, Quit.
//
// Ownership: a window created with new deletes itself when it quits, and
// deletes its views with itself. The application knows its windows
// (BApplication::WindowAt).
#pragma once

#include <memory>

#include "InterfaceDefs.h"
#include "Looper.h"
#include "Rect.h"

class BView;

namespace kit {
class WindowCanvas;
class DisplayWindow;
} // namespace kit

class BWindow : public BLooper {
public:
	BWindow(BRect frame, const char* title, window_type type, uint32 flags,
	        uint32 workspace = B_CURRENT_WORKSPACE);
	virtual ~BWindow();

	// Hooks.
	virtual void MessageReceived(BMessage* message);
	virtual void DispatchMessage(BMessage* message, BHandler* handler);
	virtual bool QuitRequested();
	virtual void Quit();
	virtual void WorkspaceActivated(int32 workspace, bool active);
	virtual void WorkspacesChanged(uint32 oldWorkspaces, uint32 newWorkspaces);
	virtual void FrameMoved(BPoint newPosition);
	virtual void FrameResized(float newWidth, float newHeight);
	virtual void WindowActivated(bool active);
	virtual void ScreenChanged(BRect screenFrame, color_space depth);
	// Called in the window's thread (or by a thread holding its lock) right
	// before an update pass draws and presents. A window that defers layout
	// work, to do it once for a batch of messages, does it here: no frame is
	// then presented with that layout half done.
	virtual void WillUpdate();
	virtual void Show();
	virtual void Hide();
	bool IsHidden() const;

	virtual BHandler* ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier,
	                                   int32 what, const char* property);
	virtual status_t GetSupportedSuites(BMessage* data);

	// Views.
	void AddChild(BView* child, BView* before = NULL);
	bool RemoveChild(BView* child);
	int32 CountChildren() const;
	BView* ChildAt(int32 index) const;
	BView* FindView(const char* name) const;
	BView* FindView(BPoint point) const; // the deepest shown view there
	BView* LastMouseMovedView() const { return nullptr; }

	// Geometry.
	BRect Bounds() const;
	BRect Frame() const;
	void MoveTo(BPoint where);
	void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
	void MoveBy(float dx, float dy);
	void ResizeTo(float width, float height);
	void ResizeBy(float dw, float dh);
	BPoint ConvertToScreen(BPoint point) const;
	BRect ConvertToScreen(BRect rect) const;
	BPoint ConvertFromScreen(BPoint point) const;
	BRect ConvertFromScreen(BRect rect) const;

	const char* Title() const;
	void SetTitle(const char* title);
	window_type Type() const { return fType; }
	uint32 Flags() const { return fFlags; }
	status_t SetFlags(uint32 flags);
	uint32 Workspaces() const { return fWorkspaces; }
	void SetWorkspaces(uint32 workspaces);
	bool IsActive() const { return false; }

	// Draws every pending update now. From the window's thread, or from any
	// thread that holds the window's lock.
	void UpdateIfNeeded();
	// Presents what has been drawn (Flush) and waits until the display has
	// it (Sync).
	void Flush() const;
	void Sync() const;

	// kit: the window's drawing machinery (never NULL).
	kit::WindowCanvas* Canvas_() const { return fCanvas.get(); }

private:
	friend class BView;
	friend class kit::WindowCanvas;

	void EnsureRunning();
	void HandleMouse(BMessage* message);
	void SetNativeFrame();

	BString fTitle;
	window_type fType;
	uint32 fFlags;
	uint32 fWorkspaces;
	BRect fFrame; // screen coordinates
	int32 fShowLevel = 1;
	bool fStarted = false;
	BView* fTopView = nullptr;
	std::unique_ptr<kit::WindowCanvas> fCanvas;
};
