// BView: a rectangle of a window that draws itself and takes mouse clicks.
// Views form a tree: a window holds a top view that fills it, and each view
// may hold children, drawn after their parent and clipped to it. A view is a
// handler of its window's looper; a message it does not handle goes to its
// parent, and from the top view to the window.
//
// Geometry: Frame() is in the parent's coordinates, Bounds() in the view's
// own (left top at 0, 0). Edges are inside: a rectangle from 0 to 9 covers
// 10 pixels. A pixel (x, y) is the unit square whose left top corner is
// (x, y); drawing coordinates are rounded to the nearest pixel (halves round
// up), so a one-pixel line at y = 5 covers pixel row 5, a filled rectangle
// covers its edges and StrokeRect draws on the edge pixels. Shapes are not
// antialiased; text is. DrawString puts the baseline's left end on the point:
// the text starts at x and its letters stand in pixel row y (the baseline is
// the bottom edge of that row; descenders reach below it).
//
// Drawing happens in the window's thread, in Draw, with the window locked:
// the window erases the update area with the view colour (unless it is
// B_TRANSPARENT_COLOR), then calls Draw, then draws the children. Drawing
// from other hooks works as well and is shown at the end of that message.
//
// A view changes size only through ResizeTo/ResizeBy or its parent's resize
// (by its resizing mode); every change of size calls FrameResized when the
// view has B_FRAME_EVENTS, and every change of position FrameMoved.
//
// Ownership: a parent owns its children (deleting a view deletes them); a
// view removed from its parent belongs to the caller again.
//
// Threads: while attached, only with the window locked (the window's own
// hooks hold the lock). A view that is not attached belongs to whoever
// created it.
#pragma once

#include <memory>
#include <vector>

#include "Font.h"
#include "GraphicsDefs.h"
#include "Handler.h"
#include "InterfaceDefs.h"
#include "Rect.h"

class BBitmap;
class BWindow;
typedef struct _cairo cairo_t;

namespace kit {
class DrawTarget;
class WindowCanvas;
}

struct escapement_delta {
	float nonspace;
	float space;
};

class BView : public BHandler {
public:
	BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
	virtual ~BView();

	// Hooks.
	virtual void AttachedToWindow();
	virtual void AllAttached();
	virtual void DetachedFromWindow();
	virtual void AllDetached();
	virtual void Draw(BRect updateRect);
	virtual void DrawAfterChildren(BRect updateRect);
	virtual void MouseDown(BPoint where);
	virtual void MouseUp(BPoint where);
	virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage);
	virtual void KeyDown(const char* bytes, int32 numBytes);
	virtual void FrameMoved(BPoint newPosition);
	virtual void FrameResized(float newWidth, float newHeight);
	virtual void WindowActivated(bool active);
	virtual void MessageReceived(BMessage* message);
	virtual void GetPreferredSize(float* width, float* height);
	virtual void ResizeToPreferred();
	// Stores the view in `into`: "class" ("BView"), "_name" and "_frame".
	// Views with settings of their own (configuration panels) override it.
	virtual status_t Archive(BMessage* into, bool deep = true) const;

	// Scripting: the view suite "suite/vnd.Be-view" with "Frame", "Hidden"
	// and "View" (a child by index or name).
	virtual BHandler* ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier,
	                                   int32 what, const char* property);
	virtual status_t GetSupportedSuites(BMessage* data);

	// Hierarchy. AddChild appends (or inserts before `before`); a child that
	// already has a parent is refused.
	void AddChild(BView* child, BView* before = NULL);
	bool RemoveChild(BView* child);
	bool RemoveSelf();
	int32 CountChildren() const;
	BView* ChildAt(int32 index) const;
	BView* NextSibling() const;
	BView* PreviousSibling() const;
	BView* Parent() const { return fParent; }
	BWindow* Window() const { return fWindow; }
	BView* FindView(const char* name) const;

	// Geometry.
	BRect Frame() const { return fFrame; }
	BRect Bounds() const { return BRect(0, 0, fFrame.Width(), fFrame.Height()); }
	void MoveTo(BPoint where);
	void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
	void MoveBy(float dx, float dy);
	void ResizeTo(float width, float height);
	void ResizeBy(float dw, float dh);
	uint32 ResizingMode() const { return fResizingMode; }
	void SetResizingMode(uint32 mode)
	{
		fResizingMode = mode;
		if (fParent)
			fParent->fChildrenFollow |= FollowBits(mode);
	}
	uint32 Flags() const { return fFlags; }
	void SetFlags(uint32 flags) { fFlags = flags; }
	void Hide();
	void Show();
	bool IsHidden() const;

	BPoint ConvertToParent(BPoint point) const;
	BRect ConvertToParent(BRect rect) const;
	BPoint ConvertFromParent(BPoint point) const;
	BRect ConvertFromParent(BRect rect) const;
	// Window coordinates (the top view's).
	BPoint ConvertToWindow(BPoint point) const;
	BRect ConvertToWindow(BRect rect) const;
	BPoint ConvertFromWindow(BPoint point) const;
	BRect ConvertFromWindow(BRect rect) const;
	BPoint ConvertToScreen(BPoint point) const;
	BRect ConvertToScreen(BRect rect) const;
	BPoint ConvertFromScreen(BPoint point) const;
	BRect ConvertFromScreen(BRect rect) const;

	// Drawing state. A new view has the view colour white, the high colour
	// black, the low colour white, B_OP_COPY, pen size 1 and be_plain_font.
	void SetViewColor(rgb_color color)
	{
		fViewColor = color;
		fPixelsChanged = true;
	}
	void SetViewColor(uint8 r, uint8 g, uint8 b, uint8 a = 255)
	{
		SetViewColor(make_color(r, g, b, a));
	}
	rgb_color ViewColor() const { return fViewColor; }
	void SetHighColor(rgb_color color);
	void SetHighColor(uint8 r, uint8 g, uint8 b, uint8 a = 255)
	{
		SetHighColor(make_color(r, g, b, a));
	}
	rgb_color HighColor() const;
	void SetLowColor(rgb_color color);
	void SetLowColor(uint8 r, uint8 g, uint8 b, uint8 a = 255)
	{
		SetLowColor(make_color(r, g, b, a));
	}
	rgb_color LowColor() const;
	void SetDrawingMode(drawing_mode mode);
	drawing_mode DrawingMode() const;
	void SetBlendingMode(source_alpha srcAlpha, alpha_function alphaFunc);
	void SetPenSize(float size);
	float PenSize() const;
	void MovePenTo(BPoint point);
	void MovePenTo(float x, float y) { MovePenTo(BPoint(x, y)); }
	void MovePenBy(float dx, float dy);
	BPoint PenLocation() const;
	void SetFont(const BFont* font, uint32 mask = B_FONT_ALL);
	void GetFont(BFont* font) const;
	void SetFontSize(float size);
	void GetFontHeight(font_height* height) const;
	float StringWidth(const char* string) const;
	float StringWidth(const char* string, int32 length) const;
	// Saves the whole drawing state (colours, mode, pen, font) on a stack;
	// PopState restores the last saved one (and does nothing on an empty
	// stack).
	void PushState();
	void PopState();

	// Shapes.
	void StrokeLine(BPoint start, BPoint end, ::pattern p = B_SOLID_HIGH);
	void StrokeLine(BPoint end, ::pattern p = B_SOLID_HIGH); // from the pen
	void StrokeRect(BRect rect, ::pattern p = B_SOLID_HIGH);
	void FillRect(BRect rect, ::pattern p = B_SOLID_HIGH);
	void StrokeEllipse(BRect rect, ::pattern p = B_SOLID_HIGH);
	void FillEllipse(BRect rect, ::pattern p = B_SOLID_HIGH);

	// Text, in the view's font and high colour; the pen moves to the end of
	// the text. `length` counts bytes.
	void DrawString(const char* string, escapement_delta* delta = NULL);
	void DrawString(const char* string, BPoint location, escapement_delta* delta = NULL);
	void DrawString(const char* string, int32 length, escapement_delta* delta = NULL);
	void DrawString(const char* string, int32 length, BPoint location,
	                escapement_delta* delta = NULL);

	// Bitmaps: the whole bitmap with its left top at `where`, or the part
	// `source` (bitmap coordinates) scaled into `destination`. The kit draws
	// at once, so the Async forms finish before they return as well; Sync
	// still waits for everything drawn so far to be on the display.
	void DrawBitmapAsync(const BBitmap* bitmap, BPoint where);
	void DrawBitmapAsync(const BBitmap* bitmap, BRect source, BRect destination);
	void DrawBitmapAsync(const BBitmap* bitmap, BRect destination);
	void DrawBitmapAsync(const BBitmap* bitmap);
	void DrawBitmap(const BBitmap* bitmap, BPoint where);
	void DrawBitmap(const BBitmap* bitmap, BRect source, BRect destination);
	void DrawBitmap(const BBitmap* bitmap, BRect destination);
	void DrawBitmap(const BBitmap* bitmap);

	// Asks for `rect` (view coordinates; all of the view by default) to be
	// redrawn: Draw is called for it at the window's next update.
	void Invalidate(BRect rect);
	void Invalidate();
	// Sync waits until what was drawn reaches the display; Flush sends it
	// without waiting.
	void Sync() const;
	void Flush() const;

	// kit: the drawing context while the window draws this view (NULL
	// otherwise); the window sets it.
	cairo_t* Canvas_() const;

private:
	friend class BWindow;
	friend class kit::WindowCanvas;
	friend struct BViewFrameSetter;
	friend class BViewDrawScope;

	struct State {
		rgb_color high = {0, 0, 0, 255};
		rgb_color low = {255, 255, 255, 255};
		drawing_mode mode = B_OP_COPY;
		source_alpha srcAlpha = B_PIXEL_ALPHA;
		alpha_function alphaFunc = B_ALPHA_OVERLAY;
		float penSize = 1.0f;
		BPoint pen;
		BFont font;
	};

	// Which of its parent's size changes `mode` makes a view follow:
	// kFollowsWidth, kFollowsHeight or both.
	enum : uint8 { kFollowsWidth = 1, kFollowsHeight = 2 };
	static uint8 FollowBits(uint32 mode)
	{
		const uint32 h = mode & 0x0f, v = mode & 0xf0;
		return static_cast<uint8>(
		        (h == B_FOLLOW_RIGHT || h == B_FOLLOW_LEFT_RIGHT || h == B_FOLLOW_H_CENTER
		                 ? kFollowsWidth
		                 : 0) |
		        (v == B_FOLLOW_BOTTOM || v == B_FOLLOW_TOP_BOTTOM || v == B_FOLLOW_V_CENTER
		                 ? kFollowsHeight
		                 : 0));
	}

	void AttachTo(BWindow* window);
	void DetachFrom();
	void CallAttached();
	void CallAllAttached();
	void CallDetached();
	void CallAllDetached();
	void SetFrame(BRect frame, bool fromParent);
	void ParentResized(float dw, float dh);
	void InvalidateInParent(BRect frameArea);
	cairo_t* BeginDrawing() const;
	void FillShape(BRect rect, const ::pattern& p, bool outline);
	void DrawBitmapInternal(const BBitmap* bitmap, BRect source, BRect destination);
	void DrawStringInternal(const char* string, int32 length, BPoint location);

	// What a move, a resize and the quick visibility tests read come first,
	// next to the handler's few words: a re-stack of thousands of views
	// then touches little more than one or two cache lines of each.
	BRect fFrame;
	uint32 fResizingMode;
	uint32 fFlags;
	BView* fParent = nullptr;
	BWindow* fWindow = nullptr;
	std::vector<BView*> fChildren;
	int32 fHideLevel = 0;
	// FollowBits of every child added since the view was made (a child
	// that left may still count): a change of size that no child follows
	// walks no child.
	uint8 fChildrenFollow = 0;
	// Counts the children added and removed: the canvas tells from it
	// whether a Draw hook changed them.
	uint32 fChildrenChanges = 0;
	rgb_color fViewColor = {255, 255, 255, 255};
	State fState;
	std::vector<State> fStateStack;
	mutable cairo_t* fCanvas = nullptr; // set while drawing (window's thread)
	// Set with fCanvas while an update pass calls Draw: the region it
	// repaints, for culling and direct fills (DrawTarget.h).
	mutable kit::DrawTarget* fTarget = nullptr;
	// kit (WindowCanvas): this view's pixels as last drawn on the window's
	// surface, whole, at fDrawnRect (window pixels), valid while the
	// canvas's epoch is fDrawnEpoch (0: none). A view whose pixels did not
	// change since (fPixelsChanged: invalidated, resized, recoloured,
	// re-attached) is copied from there instead of drawn again.
	bool fPixelsChanged = true;
	uint64 fDrawnEpoch = 0;
	BRect fDrawnRect;
	uint64 fReusePass = 0; // the pass that copies this view's kept pixels
	uint64 fPaintPass = 0; // the last pass that drew or copied it
};
