// BWindow: the window looper, its top view, geometry, display events and the
// window scripting suite.
#include "Window.h"

#include <cstdio>
#include <cstring>

#include "AppDefs.h"
#include "Application.h"
#include "DisplayBackend.h"
#include "Message.h"
#include "PropertyInfo.h"
#include "View.h"
#include "WindowCanvas.h"

namespace {

// Runs a window as a looper whose messages become hook calls, mouse events and drawing passes.
// DispatchMessage takes the display's messages itself and leaves the others to BLooper, then lets
// the canvas ask for an update if one is due. Moves and resizes change fFrame first, then go
// through SetNativeFrame to the canvas and the display, and call their hook last. Scripting
// requests pass through ResolveSpecifier, which hands them to the top view or back to this
// window's MessageReceived. The canvas and the top view are made in the constructor, and the
// methods here rely on both.
const property_info kWindowProperties[] = {
        {"Frame",
         {B_GET_PROPERTY, B_SET_PROPERTY, 0},
         {B_DIRECT_SPECIFIER, 0},
         "The window's frame in screen coordinates.",
         0,
         {B_RECT_TYPE},
         {},
         {}},
        {"Title",
         {B_GET_PROPERTY, B_SET_PROPERTY, 0},
         {B_DIRECT_SPECIFIER, 0},
         "The window's title.",
         0,
         {B_STRING_TYPE},
         {},
         {}},
        {"Hidden",
         {B_GET_PROPERTY, B_SET_PROPERTY, 0},
         {B_DIRECT_SPECIFIER, 0},
         "Whether the window is hidden.",
         0,
         {B_BOOL_TYPE},
         {},
         {}},
        {"Workspaces",
         {B_GET_PROPERTY, B_SET_PROPERTY, 0},
         {B_DIRECT_SPECIFIER, 0},
         "The workspaces the window is on (a bit mask).",
         0,
         {B_INT32_TYPE},
         {},
         {}},
        {"Flags",
         {B_GET_PROPERTY, B_SET_PROPERTY, 0},
         {B_DIRECT_SPECIFIER, 0},
         "The window's flags.",
         0,
         {B_INT32_TYPE},
         {},
         {}},
        {"View",
         {0},
         {B_DIRECT_SPECIFIER, B_INDEX_SPECIFIER, B_REVERSE_INDEX_SPECIFIER, B_NAME_SPECIFIER, 0},
         "The top view (direct), or one of its children.",
         0,
         {},
         {},
         {}},
        {},
};

// Tells the window's own properties from those left to BLooper. "View" is absent because
// ResolveSpecifier sends it to the top view. A name added here also needs a branch in
// MessageReceived, or its requests would be answered with B_OK and no result.
bool IsWindowProperty(const char* property)
{
	static const char* const names[] = {"Frame", "Title", "Hidden", "Workspaces", "Flags"};
	for (const char* name : names) {
		if (strcmp(property, name) == 0)
			return true;
	}
	return false;
}

} // namespace

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspace)
    : BLooper(title), fTitle(title ? title : ""), fType(type), fFlags(flags), fFrame(frame)
{
	// The current workspace is turned into a fixed bit, so workspace 2 gives 1 << 2 = 4. The & 31
	// keeps the shift within the 32 bits of the mask.
	fWorkspaces = workspace == B_CURRENT_WORKSPACE
	                      ? (1u << (kit::Display().CurrentWorkspace() & 31))
	                      : workspace;
	// The canvas comes before the top view is attached, so the views have it from the start.
	// Native() copies the frame, title, flags and workspaces into the display window, which is why
	// those fields are set first; FrameChanged() then sizes the pixel surface.
	fCanvas = std::make_unique<kit::WindowCanvas>(this);
	fTopView = new BView(Bounds(), "top view", B_FOLLOW_ALL, 0);
	fTopView->AttachTo(this);
	fCanvas->Native();
	fCanvas->FrameChanged();
	if (be_app)
		be_app->RegisterWindowLooper(this);
}

BWindow::~BWindow()
{
	if (be_app)
		be_app->UnregisterWindowLooper(this);
	// The detach hooks run while the view tree, fTopView and the canvas still exist. The canvas
	// goes last, after the views that draw through it.
	BView* top = fTopView;
	if (top) {
		top->CallDetached();
		top->CallAllDetached();
		top->DetachFrom();
		delete top;
		fTopView = nullptr;
	}
	fCanvas.reset();
}

void BWindow::EnsureRunning()
{
	if (fStarted)
		return;
	// Set once and not cleared, so later calls to Show() do not run the looper again.
	fStarted = true;
	Run();
}

void BWindow::Show()
{
	Lock();
	// The level starts at 1, and only the step from 1 to 0 shows the window. After two more Hide()
	// calls on a hidden window it is 3, and three Show() calls are needed.
	if (--fShowLevel == 0) {
		if (kit::DisplayWindow* native = fCanvas->Native())
			native->Show();
		// Marks the whole visible part for drawing, because the display holds none of its pixels
		// yet.
		fCanvas->SetShown(true);
	}
	EnsureRunning();
	Unlock();
}

void BWindow::Hide()
{
	Lock();
	if (++fShowLevel == 1) {
		// A move made while shown may still wait for the next pass. A hidden canvas runs no
		// passes, so the frame is handed over now.
		fCanvas->ApplyFrame();
		if (kit::DisplayWindow* native = fCanvas->Native())
			native->Hide();
		fCanvas->SetShown(false);
	}
	Unlock();
}

bool BWindow::IsHidden() const
{
	return fShowLevel > 0;
}

bool BWindow::QuitRequested()
{
	return true;
}

void BWindow::Quit()
{
	// Takes the window off the display whatever its show level is, before the looper ends and the
	// object may be deleted.
	if (fCanvas && fCanvas->IsShown()) {
		if (kit::DisplayWindow* native = fCanvas->Native())
			native->Hide();
		fCanvas->SetShown(false);
	}
	BLooper::Quit();
}

// Hooks: nothing by default.
void BWindow::WorkspaceActivated(int32, bool)
{
}
void BWindow::WorkspacesChanged(uint32, uint32)
{
}
void BWindow::FrameMoved(BPoint)
{
}
void BWindow::FrameResized(float, float)
{
}
void BWindow::WindowActivated(bool)
{
}
void BWindow::ScreenChanged(BRect, color_space)
{
}
void BWindow::WillUpdate()
{
}

// --- views -------------------------------------------------------------------

void BWindow::AddChild(BView* child, BView* before)
{
	fTopView->AddChild(child, before);
}

bool BWindow::RemoveChild(BView* child)
{
	return fTopView->RemoveChild(child);
}

int32 BWindow::CountChildren() const
{
	return fTopView->CountChildren();
}

BView* BWindow::ChildAt(int32 index) const
{
	return fTopView->ChildAt(index);
}

BView* BWindow::FindView(const char* name) const
{
	// The top view is compared here and the search below it is left to its own FindView, so a name
	// it shares with a descendant finds the top view.
	if (name && fTopView->Name() && strcmp(fTopView->Name(), name) == 0)
		return fTopView;
	return fTopView->FindView(name);
}

BView* BWindow::FindView(BPoint point) const
{
	if (!Bounds().Contains(point))
		return nullptr;
	BView* view = fTopView;
	// The top view fills the window from (0, 0), so window coordinates serve as its own. Each step
	// down converts the point to the child's coordinates before that child's children are tested.
	// A grandchild that sticks out of its parent is not found there, as the parent is not entered.
	BPoint local = point;
	for (;;) {
		BView* hit = nullptr;
		// Later children lie on top of earlier ones.
		for (auto it = view->fChildren.rbegin(); it != view->fChildren.rend(); ++it) {
			BView* child = *it;
			if (child->fHideLevel == 0 && child->Frame().Contains(local)) {
				hit = child;
				break;
			}
		}
		if (!hit)
			return view;
		local = hit->ConvertFromParent(local);
		view = hit;
	}
}

// --- geometry ----------------------------------------------------------------

BRect BWindow::Bounds() const
{
	// Edges are included, so a frame of (100, 100, 299, 199) gives (0, 0, 199, 99), which is 200
	// by 100 pixels.
	return BRect(0, 0, fFrame.Width(), fFrame.Height());
}

BRect BWindow::Frame() const
{
	return fFrame;
}

// Call it after fFrame has changed, since both the display and the canvas read the new value. A
// hidden window has no pass to wait for, so its frame is set at once.
void BWindow::SetNativeFrame()
{
	// A shown window moves on the display with the pixels of its next pass.
	if (fCanvas->IsShown())
		fCanvas->DeferFrame();
	else if (kit::DisplayWindow* native = fCanvas->Native())
		native->SetFrame(fFrame);
	fCanvas->FrameChanged();
}

void BWindow::MoveTo(BPoint where)
{
	// An unchanged position ends here, so FrameMoved is called for real moves only, and a hook
	// that repeats the same move does not recurse.
	if (where == fFrame.LeftTop())
		return;
	fFrame.OffsetTo(where);
	SetNativeFrame();
	FrameMoved(where);
}

void BWindow::MoveBy(float dx, float dy)
{
	MoveTo(BPoint(fFrame.left + dx, fFrame.top + dy));
}

void BWindow::ResizeTo(float width, float height)
{
	// Written as a negated test so that NaN, which fails every comparison, becomes 0 along with
	// negative sizes. A width of 0 is still one pixel.
	if (!(width >= 0))
		width = 0;
	if (!(height >= 0))
		height = 0;
	if (width == fFrame.Width() && height == fFrame.Height())
		return;
	fFrame.right = fFrame.left + width;
	fFrame.bottom = fFrame.top + height;
	SetNativeFrame();
	// The canvas already has its new visible part at this point. Invalidate clips to that part, so
	// areas the views mark in the gained space would be cut off if they were resized first.
	fTopView->ResizeTo(width, height);
	FrameResized(width, height);
}

void BWindow::ResizeBy(float dw, float dh)
{
	ResizeTo(fFrame.Width() + dw, fFrame.Height() + dh);
}

BPoint BWindow::ConvertToScreen(BPoint point) const
{
	return point + fFrame.LeftTop();
}

BRect BWindow::ConvertToScreen(BRect rect) const
{
	return rect.OffsetByCopy(fFrame.left, fFrame.top);
}

BPoint BWindow::ConvertFromScreen(BPoint point) const
{
	return point - fFrame.LeftTop();
}

BRect BWindow::ConvertFromScreen(BRect rect) const
{
	return rect.OffsetByCopy(-fFrame.left, -fFrame.top);
}

const char* BWindow::Title() const
{
	return fTitle.String();
}

void BWindow::SetTitle(const char* title)
{
	fTitle = title ? title : "";
	SetName(fTitle.String());
	if (kit::DisplayWindow* native = fCanvas->Native())
		native->SetTitle(fTitle.String());
}

status_t BWindow::SetFlags(uint32 flags)
{
	fFlags = flags;
	if (kit::DisplayWindow* native = fCanvas->Native())
		native->SetFlags(flags);
	return B_OK;
}

void BWindow::SetWorkspaces(uint32 workspaces)
{
	// Resolved before the comparison, so asking for the current workspace when the window is on
	// just that one changes nothing and calls no hook.
	if (workspaces == B_CURRENT_WORKSPACE)
		workspaces = 1u << (kit::Display().CurrentWorkspace() & 31);
	uint32 old = fWorkspaces;
	if (old == workspaces)
		return;
	fWorkspaces = workspaces;
	if (kit::DisplayWindow* native = fCanvas->Native())
		native->SetWorkspaces(workspaces);
	WorkspacesChanged(old, workspaces);
}

// --- drawing -----------------------------------------------------------------

void BWindow::UpdateIfNeeded()
{
	Lock();
	fCanvas->Update();
	Unlock();
}

void BWindow::Flush() const
{
	// Also draws what is pending, not just presents it. No lock is taken here, unlike in
	// UpdateIfNeeded, so the caller must be the window's thread or hold the lock. Inside a pass
	// the call returns at once.
	fCanvas->Update();
}

void BWindow::Sync() const
{
	// Asked from a Draw hook: the pass around it presents and flushes what
	// it draws when it ends, and the display has nothing of it before then,
	// so a round trip now would wait for nothing of this drawing.
	if (fCanvas->IsUpdating())
		return;
	fCanvas->Update();
	if (kit::DisplayWindow* native = fCanvas->Native())
		native->Sync();
}

// --- messages ----------------------------------------------------------------

void BWindow::HandleMouse(BMessage* message)
{
	BPoint where;
	if (message->FindPoint("where", &where) != B_OK)
		return;
	// A point outside the window's bounds finds no view, and the event is dropped.
	BView* view = FindView(where);
	if (!view)
		return;
	BPoint local = view->ConvertFromWindow(where);
	// Hooks that read the current message find the view's coordinates beside the untouched
	// "where", which stays in window coordinates.
	message->AddPoint("be:view_where", local);
	switch (message->what) {
		case B_MOUSE_DOWN:
			view->MouseDown(local);
			break;
		case B_MOUSE_UP:
			view->MouseUp(local);
			break;
		default:
			view->MouseMoved(local, B_INSIDE_VIEW, nullptr);
			break;
	}
}

void BWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
	bool mine = handler == this || handler == nullptr;
	// A message with specifiers is a scripting request even when its code is that of a mouse or
	// quit event, so BLooper has to resolve its target first.
	bool scripted = message->HasSpecifiers();
	switch (message->what) {
		case kit::kMsgWindowUpdate:
			// ScheduleUpdate posts nothing while an update message is outstanding. Noting this one
			// as handled before the pass lets an Invalidate from a Draw hook post the next.
			fCanvas->UpdateMessageHandled();
			fCanvas->Update();
			return;
		case B_INVALIDATE: {
			BRect rect;
			// The display lost these pixels but the surface still has them, so they are presented
			// again without being drawn anew.
			if (message->FindRect("rect", &rect) == B_OK)
				fCanvas->Expose(rect);
			break;
		}
		case B_MOUSE_DOWN:
		case B_MOUSE_UP:
		case B_MOUSE_MOVED:
			if (mine && !scripted) {
				HandleMouse(message);
				break;
			}
			BLooper::DispatchMessage(message, handler);
			break;
		case B_WORKSPACE_ACTIVATED: {
			int32 workspace = 0;
			bool active = false;
			message->FindInt32("workspace", &workspace);
			message->FindBool("active", &active);
			WorkspaceActivated(workspace, active);
			break;
		}
		case B_SCREEN_CHANGED: {
			fCanvas->FrameChanged();
			// The display's own screen frame stands in when the message has no "frame".
			BRect frame = kit::Display().ScreenFrame();
			message->FindRect("frame", &frame);
			ScreenChanged(frame, B_RGB32);
			break;
		}
		case B_QUIT_REQUESTED:
			if (mine && !scripted) {
				if (QuitRequested())
					Quit();
				// Returns instead of breaking: after Quit() the window may be deleted, and the
				// line after the switch would use its canvas.
				return;
			}
			BLooper::DispatchMessage(message, handler);
			break;
		default:
			BLooper::DispatchMessage(message, handler);
			break;
	}
	// Catches updates whose message found the queue full while this one was handled. With nothing
	// pending, or a message already posted, it does nothing.
	fCanvas->ScheduleUpdate();
}

void BWindow::MessageReceived(BMessage* message)
{
	if (message->what == B_GET_PROPERTY || message->what == B_SET_PROPERTY) {
		int32 index = 0;
		BMessage specifier;
		int32 form = 0;
		const char* property = nullptr;
		// Known properties are answered here even when they fail; anything else goes to BLooper.
		if (message->GetCurrentSpecifier(&index, &specifier, &form, &property) == B_OK &&
		    property && IsWindowProperty(property)) {
			BMessage reply(B_REPLY);
			bool get = message->what == B_GET_PROPERTY;
			status_t status = B_OK;
			if (strcmp(property, "Frame") == 0) {
				BRect frame;
				if (get) {
					reply.AddRect("result", fFrame);
				} else if (message->FindRect("data", &frame) == B_OK) {
					// FrameMoved and FrameResized, where they apply, run before the reply is sent,
					// so the sender hears back once the new frame is in place.
					MoveTo(frame.LeftTop());
					ResizeTo(frame.Width(), frame.Height());
				} else {
					status = B_BAD_VALUE;
				}
			} else if (strcmp(property, "Title") == 0) {
				const char* title = nullptr;
				if (get)
					reply.AddString("result", fTitle);
				else if (message->FindString("data", &title) == B_OK)
					SetTitle(title);
				else
					status = B_BAD_VALUE;
			} else if (strcmp(property, "Hidden") == 0) {
				bool hide = false;
				if (get) {
					reply.AddBool("result", IsHidden());
				} else if (message->FindBool("data", &hide) == B_OK) {
					// Setting the state the window already has is skipped, which keeps repeated
					// requests from nesting.
					if (hide && !IsHidden())
						Hide();
					else if (!hide && IsHidden())
						Show();
				} else {
					status = B_BAD_VALUE;
				}
			} else if (strcmp(property, "Workspaces") == 0) {
				int32 value = 0;
				if (get)
					reply.AddInt32("result", static_cast<int32>(fWorkspaces));
				else if (message->FindInt32("data", &value) == B_OK)
					SetWorkspaces(static_cast<uint32>(value));
				else
					status = B_BAD_VALUE;
			} else if (strcmp(property, "Flags") == 0) {
				int32 value = 0;
				if (get)
					reply.AddInt32("result", static_cast<int32>(fFlags));
				else if (message->FindInt32("data", &value) == B_OK)
					SetFlags(static_cast<uint32>(value));
				else
					status = B_BAD_VALUE;
			}
			if (status != B_OK) {
				// One reply serves both outcomes; on failure its code changes, and "error" carries
				// B_BAD_VALUE.
				reply.what = B_MESSAGE_NOT_UNDERSTOOD;
				reply.AddString("message", "the request carries no usable \"data\"");
			}
			reply.AddInt32("error", status);
			message->SendReply(&reply);
			return;
		}
	}
	BLooper::MessageReceived(message);
}

BHandler* BWindow::ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier, int32 what,
                                    const char* property)
{
	if (property && strcmp(property, "View") == 0) {
		if (what == B_DIRECT_SPECIFIER) {
			// With this specifier gone, the top view resolves the next one, so "Frame" of "View"
			// means the top view's frame and not the window's.
			message->PopSpecifier();
			return fTopView;
		}
		// Index and name forms name a child of the top view.
		return fTopView->ResolveSpecifier(message, index, specifier, what, property);
	}
	// The specifier is left on the message for MessageReceived. Other verbs on these names go to
	// BLooper.
	if (property && IsWindowProperty(property) &&
	    (message->what == B_GET_PROPERTY || message->what == B_SET_PROPERTY))
		return this;
	return BLooper::ResolveSpecifier(message, index, specifier, what, property);
}

status_t BWindow::GetSupportedSuites(BMessage* data)
{
	if (!data)
		return B_BAD_VALUE;
	// The base class adds its own suites to the same message afterwards, so the window's entry
	// comes first.
	data->AddString("suites", "suite/vnd.Be-window");
	BPropertyInfo info(kWindowProperties);
	data->AddFlat("messages", &info);
	return BLooper::GetSupportedSuites(data);
}

// The application's windows are its window loopers that are BWindows.
BWindow* BApplication::WindowAt(int32 index) const
{
	// A looper that is not a BWindow gives null at its index, so null alone does not mark the end
	// of the list.
	return dynamic_cast<BWindow*>(WindowLooperAt(index));
}
