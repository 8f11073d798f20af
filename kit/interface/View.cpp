// BView: the view tree, geometry, resizing modes and drawing state. Drawing
// operations are in ViewDrawing.cpp, messages and scripting in
// ViewScripting.cpp.
#include "View.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "AppDefs.h"
#include "DrawTarget.h"
#include "Message.h"
#include "Window.h"
#include "WindowCanvas.h"

namespace {

// A view whose frame or size a resize changed, with what changed, so that
// the hooks run once every frame of the tree is final.
struct FrameChange {
	BView* view;
	bool moved;
	bool resized;
	BRect old; // the frame before the change
};

} // namespace

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BHandler(name), fFrame(frame), fResizingMode(resizingMode), fFlags(flags)
{
}

BView::~BView()
{
	if (fParent)
		fParent->RemoveChild(this);
	// Children go with their parent.
	while (!fChildren.empty()) {
		BView* child = fChildren.back();
		RemoveChild(child);
		delete child;
	}
}

// Hooks: nothing by default.
void BView::AttachedToWindow()
{
}
void BView::AllAttached()
{
}
void BView::DetachedFromWindow()
{
}
void BView::AllDetached()
{
}
void BView::Draw(BRect)
{
}
void BView::DrawAfterChildren(BRect)
{
}
void BView::MouseDown(BPoint)
{
}
void BView::MouseUp(BPoint)
{
}
void BView::MouseMoved(BPoint, uint32, const BMessage*)
{
}
void BView::KeyDown(const char*, int32)
{
}
void BView::FrameMoved(BPoint)
{
}
void BView::FrameResized(float, float)
{
}
void BView::WindowActivated(bool)
{
}

void BView::GetPreferredSize(float* width, float* height)
{
	if (width)
		*width = fFrame.Width();
	if (height)
		*height = fFrame.Height();
}

status_t BView::Archive(BMessage* into, bool) const
{
	if (!into)
		return B_BAD_VALUE;
	into->AddString("class", "BView");
	if (Name())
		into->AddString("_name", Name());
	return into->AddRect("_frame", fFrame);
}

void BView::ResizeToPreferred()
{
	float width = fFrame.Width(), height = fFrame.Height();
	GetPreferredSize(&width, &height);
	ResizeTo(width, height);
}

// --- hierarchy ---------------------------------------------------------------

void BView::AddChild(BView* child, BView* before)
{
	if (!child || child == this || child->fParent || child->fWindow) {
		fprintf(stderr, "BView::AddChild: the view already has a parent\n");
		return;
	}
	auto position = fChildren.end();
	if (before) {
		for (auto it = fChildren.begin(); it != fChildren.end(); ++it) {
			if (*it == before) {
				position = it;
				break;
			}
		}
	}
	fChildren.insert(position, child);
	fChildrenChanges++;
	fChildrenFollow |= FollowBits(child->fResizingMode);
	child->fParent = this;
	child->SetNextHandler(this);
	if (fWindow) {
		child->AttachTo(fWindow);
		child->CallAttached();
		child->CallAllAttached();
		child->Invalidate();
	}
}

bool BView::RemoveChild(BView* child)
{
	if (!child || child->fParent != this)
		return false;
	if (fWindow) {
		InvalidateInParent(child->fFrame);
		child->CallDetached();
		child->CallAllDetached();
		child->DetachFrom();
	}
	for (auto it = fChildren.begin(); it != fChildren.end(); ++it) {
		if (*it == child) {
			fChildren.erase(it);
			fChildrenChanges++;
			break;
		}
	}
	// A parent that held thousands of children (a burst of notices) gives
	// the room back once few are left; only below a quarter, so that the
	// copying costs a constant per removal.
	constexpr size_t kSmallRoom = 1024; // children
	if (fChildren.capacity() > kSmallRoom && fChildren.size() < fChildren.capacity() / 4)
		fChildren.shrink_to_fit();
	child->fParent = nullptr;
	child->SetNextHandler(nullptr);
	return true;
}

bool BView::RemoveSelf()
{
	return fParent ? fParent->RemoveChild(this) : false;
}

int32 BView::CountChildren() const
{
	return static_cast<int32>(fChildren.size());
}

BView* BView::ChildAt(int32 index) const
{
	if (index < 0 || index >= CountChildren())
		return nullptr;
	return fChildren[static_cast<size_t>(index)];
}

BView* BView::NextSibling() const
{
	if (!fParent)
		return nullptr;
	const auto& siblings = fParent->fChildren;
	for (size_t i = 0; i + 1 < siblings.size(); i++) {
		if (siblings[i] == this)
			return siblings[i + 1];
	}
	return nullptr;
}

BView* BView::PreviousSibling() const
{
	if (!fParent)
		return nullptr;
	const auto& siblings = fParent->fChildren;
	for (size_t i = 1; i < siblings.size(); i++) {
		if (siblings[i] == this)
			return siblings[i - 1];
	}
	return nullptr;
}

BView* BView::FindView(const char* name) const
{
	if (!name)
		return nullptr;
	for (BView* child : fChildren) {
		if (child->Name() && strcmp(child->Name(), name) == 0)
			return child;
		if (BView* found = child->FindView(name))
			return found;
	}
	return nullptr;
}

void BView::AttachTo(BWindow* window)
{
	fWindow = window;
	fPixelsChanged = true;
	fDrawnEpoch = 0;
	window->AddHandler(this);
	SetNextHandler(fParent ? static_cast<BHandler*>(fParent) : static_cast<BHandler*>(window));
	for (BView* child : fChildren)
		child->AttachTo(window);
}

void BView::DetachFrom()
{
	for (BView* child : fChildren)
		child->DetachFrom();
	if (fWindow) {
		fWindow->Canvas_()->Forget(this);
		fWindow->RemoveHandler(this);
	}
	fWindow = nullptr;
	fDrawnEpoch = 0;
	SetNextHandler(fParent);
}

void BView::CallAttached()
{
	AttachedToWindow();
	std::vector<BView*> children = fChildren;
	for (BView* child : children)
		child->CallAttached();
}

void BView::CallAllAttached()
{
	std::vector<BView*> children = fChildren;
	for (BView* child : children)
		child->CallAllAttached();
	AllAttached();
}

void BView::CallDetached()
{
	DetachedFromWindow();
	std::vector<BView*> children = fChildren;
	for (BView* child : children)
		child->CallDetached();
}

void BView::CallAllDetached()
{
	std::vector<BView*> children = fChildren;
	for (BView* child : children)
		child->CallAllDetached();
	AllDetached();
}

// --- geometry ----------------------------------------------------------------

namespace {

BRect FollowedFrame(BRect frame, uint32 mode, float dw, float dh)
{
	switch (mode & 0x0f) {
		case B_FOLLOW_RIGHT:
			frame.left += dw;
			frame.right += dw;
			break;
		case B_FOLLOW_LEFT_RIGHT:
			frame.right += dw;
			break;
		case B_FOLLOW_H_CENTER:
			frame.left += dw / 2;
			frame.right += dw / 2;
			break;
		default: // B_FOLLOW_LEFT, or none
			break;
	}
	switch (mode & 0xf0) {
		case B_FOLLOW_BOTTOM:
			frame.top += dh;
			frame.bottom += dh;
			break;
		case B_FOLLOW_TOP_BOTTOM:
			frame.bottom += dh;
			break;
		case B_FOLLOW_V_CENTER:
			frame.top += dh / 2;
			frame.bottom += dh / 2;
			break;
		default: // B_FOLLOW_TOP, or none
			break;
	}
	return frame;
}

} // namespace

// Frame changes of a whole subtree: every frame is set first, then the hooks
// run parent before children (each view sees its children's final frames).
struct BViewFrameSetter {
	static void Set(BView* view, BRect frame, std::vector<FrameChange>* changes)
	{
		BRect old = view->fFrame;
		bool resized = old.Width() != frame.Width() || old.Height() != frame.Height();
		bool moved = old.left != frame.left || old.top != frame.top;
		if (!resized && !moved)
			return;
		view->fFrame = frame;
		changes->push_back(FrameChange{view, moved, resized, old});
		if (resized) {
			float dw = frame.Width() - old.Width();
			float dh = frame.Height() - old.Height();
			// No hook runs while frames are set, so the children cannot
			// change under this loop. Children that follow only the edges
			// that did not move keep their frames (a column whose height
			// changes leaves its left-right panels as they are); when no
			// child follows the dimension that changed, none is visited.
			const bool widthFollowed = dw != 0 && (view->fChildrenFollow & BView::kFollowsWidth);
			const bool heightFollowed =
			        dh != 0 && (view->fChildrenFollow & BView::kFollowsHeight);
			if (!widthFollowed && !heightFollowed)
				return;
			for (BView* child : view->fChildren) {
				BRect followed = FollowedFrame(child->fFrame, child->fResizingMode, dw, dh);
				if (followed != child->fFrame)
					Set(child, followed, changes);
			}
		}
	}

	static void Apply(BView* view, BRect frame)
	{
		BRect old = view->fFrame;
		if (view->fChildren.empty()) {
			// A view without children changes alone: no list to allocate.
			FrameChange change{view, old.left != frame.left || old.top != frame.top,
			                   old.Width() != frame.Width() || old.Height() != frame.Height(),
			                   old};
			if (!change.moved && !change.resized)
				return;
			view->fFrame = frame;
			Announce(view, &change, 1);
			return;
		}
		std::vector<FrameChange> changes;
		Set(view, frame, &changes);
		if (!changes.empty())
			Announce(view, changes.data(), changes.size());
	}

	// A move that keeps the size changes no child's frame, so the view is
	// the only one that changes. When it lies out of sight before and after
	// (most of a column far taller than the screen), nothing that shows
	// changes either: the frame and the hook are all there is to do.
	static void Move(BView* view, BRect frame)
	{
		BRect old = view->fFrame;
		if (old.Width() != frame.Width() || old.Height() != frame.Height()) {
			Apply(view, frame);
			return;
		}
		if (old.left == frame.left && old.top == frame.top)
			return;
		view->fFrame = frame;
		if (view->fWindow && view->fParent) {
			const BRect visible = view->fWindow->Canvas_()->VisibleArea();
			BPoint origin(0, 0);
			for (const BView* v = view->fParent; v; v = v->fParent)
				origin += v->fFrame.LeftTop();
			if (OutOfSight(old, origin, visible) && OutOfSight(frame, origin, visible)) {
				if (view->fFlags & B_FRAME_EVENTS)
					view->FrameMoved(frame.LeftTop());
				return;
			}
		}
		FrameChange change{view, true, false, old};
		Announce(view, &change, 1);
	}

	// True when `frame` (in the coordinates of a parent whose origin lies at
	// `origin` in the window) is wholly outside the window's `visible` part.
	// It is the test Invalidate makes before it walks anything, with the
	// same pixel of margin, but on the whole frame: never out of sight where
	// Invalidate would find something to mark.
	static bool OutOfSight(BRect frame, BPoint origin, BRect visible)
	{
		if (!visible.IsValid())
			return true;
		return frame.left + origin.x > visible.right + 1 ||
		       frame.right + origin.x < visible.left - 1 ||
		       frame.top + origin.y > visible.bottom + 1 ||
		       frame.bottom + origin.y < visible.top - 1;
	}

	// A view resized in place that does not ask for a full update on
	// resize: only the strips it gained or lost change (with a pixel of
	// margin for edges that round either way); what its Draw paints
	// differently at another size, its FrameResized invalidates.
	static void InvalidateGainedAndLost(BView* view, BRect old)
	{
		const BRect now = view->fFrame;
		const float right = std::max(old.right, now.right);
		const float bottom = std::max(old.bottom, now.bottom);
		if (old.right != now.right) {
			view->InvalidateInParent(BRect(std::floor(std::min(old.right, now.right)) - 1.0f,
			                               now.top, right + 1.0f, bottom + 1.0f));
		}
		if (old.bottom != now.bottom) {
			view->InvalidateInParent(BRect(now.left,
			                               std::floor(std::min(old.bottom, now.bottom)) - 1.0f,
			                               right + 1.0f, bottom + 1.0f));
		}
	}

	// True when the two frames share their left and right edges (or their
	// top and bottom) and overlap or touch along the other axis, so that
	// the rectangle around both holds no pixel that neither covers: a
	// notice of a column that moves down by its own height is marked in one
	// step instead of two.
	static bool Contiguous(BRect a, BRect b)
	{
		if (a.left == b.left && a.right == b.right)
			return std::max(a.top, b.top) <= std::min(a.bottom, b.bottom) + 1.0f;
		if (a.top == b.top && a.bottom == b.bottom)
			return std::max(a.left, b.left) <= std::min(a.right, b.right) + 1.0f;
		return false;
	}

	// The frames are final: invalidates what moved and runs the hooks.
	static void Announce(BView* view, const FrameChange* changes, size_t count)
	{
		// Each view that changed: what a move or a full update uncovers and
		// covers, or the strips a resize in place gained or lost. A view's
		// area holds its children's, so this covers every pixel that changed
		// (a window's top view, which has no parent, in window coordinates).
		if (view->fWindow) {
			for (size_t i = 0; i < count; i++) {
				const FrameChange& change = changes[i];
				BView* v = change.view;
				if (!change.moved && !(v->fFlags & B_FULL_UPDATE_ON_RESIZE)) {
					InvalidateGainedAndLost(v, change.old);
				} else if (Contiguous(change.old, v->fFrame)) {
					v->InvalidateInParent(change.old | v->fFrame);
				} else {
					v->InvalidateInParent(change.old);
					v->InvalidateInParent(v->fFrame);
				}
			}
		}
		for (size_t i = 0; i < count; i++) {
			const FrameChange& change = changes[i];
			BView* v = change.view;
			if (change.resized)
				v->fPixelsChanged = true;
			if (!(v->fFlags & B_FRAME_EVENTS))
				continue;
			if (change.moved)
				v->FrameMoved(v->fFrame.LeftTop());
			if (change.resized)
				v->FrameResized(v->fFrame.Width(), v->fFrame.Height());
		}
	}
};

void BView::MoveTo(BPoint where)
{
	BRect frame = fFrame;
	frame.OffsetTo(where);
	BViewFrameSetter::Move(this, frame);
}

void BView::MoveBy(float dx, float dy)
{
	MoveTo(BPoint(fFrame.left + dx, fFrame.top + dy));
}

void BView::ResizeTo(float width, float height)
{
	BRect frame = fFrame;
	frame.right = frame.left + width;
	frame.bottom = frame.top + height;
	// The size it has already: nothing to walk, no hook.
	if (frame.right == fFrame.right && frame.bottom == fFrame.bottom)
		return;
	BViewFrameSetter::Apply(this, frame);
}

void BView::ResizeBy(float dw, float dh)
{
	ResizeTo(fFrame.Width() + dw, fFrame.Height() + dh);
}

void BView::SetFrame(BRect frame, bool)
{
	BViewFrameSetter::Apply(this, frame);
}

void BView::ParentResized(float dw, float dh)
{
	BViewFrameSetter::Apply(this, FollowedFrame(fFrame, fResizingMode, dw, dh));
}

void BView::Hide()
{
	if (fHideLevel++ == 0 && fWindow && fParent)
		InvalidateInParent(fFrame);
}

void BView::Show()
{
	if (fHideLevel > 0 && --fHideLevel == 0 && fWindow)
		Invalidate();
}

bool BView::IsHidden() const
{
	for (const BView* v = this; v; v = v->fParent) {
		if (v->fHideLevel > 0)
			return true;
	}
	return false;
}

BPoint BView::ConvertToParent(BPoint point) const
{
	return point + fFrame.LeftTop();
}

BRect BView::ConvertToParent(BRect rect) const
{
	return rect.OffsetByCopy(fFrame.left, fFrame.top);
}

BPoint BView::ConvertFromParent(BPoint point) const
{
	return point - fFrame.LeftTop();
}

BRect BView::ConvertFromParent(BRect rect) const
{
	return rect.OffsetByCopy(-fFrame.left, -fFrame.top);
}

BPoint BView::ConvertToWindow(BPoint point) const
{
	for (const BView* v = this; v; v = v->fParent)
		point += v->fFrame.LeftTop();
	return point;
}

BRect BView::ConvertToWindow(BRect rect) const
{
	BPoint offset = ConvertToWindow(B_ORIGIN);
	return rect.OffsetByCopy(offset.x, offset.y);
}

BPoint BView::ConvertFromWindow(BPoint point) const
{
	return point - ConvertToWindow(B_ORIGIN);
}

BRect BView::ConvertFromWindow(BRect rect) const
{
	BPoint offset = ConvertToWindow(B_ORIGIN);
	return rect.OffsetByCopy(-offset.x, -offset.y);
}

BPoint BView::ConvertToScreen(BPoint point) const
{
	point = ConvertToWindow(point);
	return fWindow ? fWindow->ConvertToScreen(point) : point;
}

BRect BView::ConvertToScreen(BRect rect) const
{
	rect = ConvertToWindow(rect);
	return fWindow ? fWindow->ConvertToScreen(rect) : rect;
}

BPoint BView::ConvertFromScreen(BPoint point) const
{
	if (fWindow)
		point = fWindow->ConvertFromScreen(point);
	return ConvertFromWindow(point);
}

BRect BView::ConvertFromScreen(BRect rect) const
{
	if (fWindow)
		rect = fWindow->ConvertFromScreen(rect);
	return ConvertFromWindow(rect);
}

// --- drawing state -----------------------------------------------------------

void BView::SetHighColor(rgb_color color)
{
	fState.high = color;
}

rgb_color BView::HighColor() const
{
	return fState.high;
}

void BView::SetLowColor(rgb_color color)
{
	fState.low = color;
}

rgb_color BView::LowColor() const
{
	return fState.low;
}

void BView::SetDrawingMode(drawing_mode mode)
{
	fState.mode = mode;
}

drawing_mode BView::DrawingMode() const
{
	return fState.mode;
}

void BView::SetBlendingMode(source_alpha srcAlpha, alpha_function alphaFunc)
{
	fState.srcAlpha = srcAlpha;
	fState.alphaFunc = alphaFunc;
}

void BView::SetPenSize(float size)
{
	fState.penSize = size < 0 ? 0 : size;
}

float BView::PenSize() const
{
	return fState.penSize;
}

void BView::MovePenTo(BPoint point)
{
	fState.pen = point;
}

void BView::MovePenBy(float dx, float dy)
{
	fState.pen += BPoint(dx, dy);
}

BPoint BView::PenLocation() const
{
	return fState.pen;
}

void BView::SetFont(const BFont* font, uint32 mask)
{
	if (font)
		fState.font.CopyFrom(*font, mask);
}

void BView::GetFont(BFont* font) const
{
	if (font)
		*font = fState.font;
}

void BView::SetFontSize(float size)
{
	fState.font.SetSize(size);
}

void BView::GetFontHeight(font_height* height) const
{
	fState.font.GetHeight(height);
}

float BView::StringWidth(const char* string) const
{
	return fState.font.StringWidth(string);
}

float BView::StringWidth(const char* string, int32 length) const
{
	return fState.font.StringWidth(string, length);
}

void BView::PushState()
{
	fStateStack.push_back(fState);
}

void BView::PopState()
{
	if (fStateStack.empty())
		return;
	fState = std::move(fStateStack.back());
	fStateStack.pop_back();
}

// --- invalidation ------------------------------------------------------------

void BView::Invalidate(BRect rect)
{
	fPixelsChanged = true;
	if (!fWindow)
		return;
	kit::WindowCanvas* canvas = fWindow->Canvas_();
	// Most views of a long column lie outside the visible part: those are
	// turned away before the walk up their ancestors. One pixel of margin
	// covers the rounding of edges.
	BRect area = canvas->VisibleArea();
	BRect wanted = ConvertToWindow(rect & Bounds());
	if (!area.IsValid() || !wanted.IsValid() || wanted.left > area.right + 1 ||
	    wanted.right < area.left - 1 || wanted.top > area.bottom + 1 || wanted.bottom < area.top - 1)
		return;
	BRect visible = canvas->VisibleRectOf(this);
	if (!visible.IsValid())
		return;
	canvas->Invalidate(ConvertToWindow(rect & Bounds()) & visible);
}

void BView::Invalidate()
{
	Invalidate(Bounds());
}

void BView::InvalidateInParent(BRect frameArea)
{
	if (!fWindow)
		return;
	if (fParent) {
		fParent->Invalidate(frameArea);
	} else {
		fWindow->Canvas_()->Invalidate(frameArea);
	}
}

void BView::Sync() const
{
	if (fWindow)
		fWindow->Sync();
}

void BView::Flush() const
{
	if (fWindow)
		fWindow->Flush();
}

cairo_t* BView::Canvas_() const
{
	if (fTarget)
		return fTarget->Context();
	return fCanvas;
}
