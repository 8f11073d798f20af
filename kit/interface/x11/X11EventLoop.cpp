#include "X11EventLoop.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "AppDefs.h"
#include "InterfaceDefs.h"
#include "Message.h"
#include "Delivery.h"
#include "Transport.h"
#include "X11Connection.h"
#include "XcbReply.h"

#include <xcb/randr.h>

namespace kit {

namespace {

// A press of the same button within this time and distance counts as one
// more click of a multiple click ("clicks").
constexpr xcb_timestamp_t kMultiClickMs = 500;
constexpr int32 kMultiClickDistance = 4; // pixels

// How long the event thread may wait for room in a window's queue. Pointer
// motion is dropped at once when the queue is full; anything else waits a
// little, so that one stuck window cannot hold up every other.
constexpr bigtime_t kPostTimeoutUs = 20000;

// X numbers the buttons left 1, middle 2, right 3; the kit's mask is primary
// 1, secondary 2, tertiary 4.
int32 KitButton(uint8 xButton)
{
	switch (xButton) {
		case 1:
			return B_PRIMARY_MOUSE_BUTTON;
		case 2:
			return B_TERTIARY_MOUSE_BUTTON;
		case 3:
			return B_SECONDARY_MOUSE_BUTTON;
		default:
			return 0;
	}
}

// The buttons that were down before the event, from the server's own
// record (so presses that began outside our windows count too).
int32 KitButtonsFromState(uint16 state)
{
	int32 buttons = 0;
	if (state & XCB_BUTTON_MASK_1)
		buttons |= B_PRIMARY_MOUSE_BUTTON;
	if (state & XCB_BUTTON_MASK_2)
		buttons |= B_TERTIARY_MOUSE_BUTTON;
	if (state & XCB_BUTTON_MASK_3)
		buttons |= B_SECONDARY_MOUSE_BUTTON;
	return buttons;
}

int32 KitModifiers(uint16 state)
{
	int32 modifiers = 0;
	if (state & XCB_MOD_MASK_SHIFT)
		modifiers |= B_SHIFT_KEY;
	if (state & XCB_MOD_MASK_CONTROL)
		modifiers |= B_CONTROL_KEY;
	if (state & XCB_MOD_MASK_1)
		modifiers |= B_COMMAND_KEY;
	if (state & XCB_MOD_MASK_LOCK)
		modifiers |= B_CAPS_LOCK;
	if (state & XCB_MOD_MASK_4)
		modifiers |= B_OPTION_KEY;
	return modifiers;
}

} // namespace

X11EventLoop::X11EventLoop(X11Connection& connection)
    : fConnection(connection), fScreenWatch(connection)
{
	xcb_connection_t* c = fConnection.Connection();
	fKeyboard = std::make_unique<X11Keyboard>(c);
	const char* name = "_KIT_EVENT_THREAD_STOP";
	XcbReply<xcb_intern_atom_reply_t> atom(
	        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, strlen(name), name), nullptr));
	fWakeAtom = atom ? atom->atom : XCB_NONE;
	const char* syncName = "_KIT_EVENT_THREAD_SYNC";
	XcbReply<xcb_intern_atom_reply_t> sync(
	        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, strlen(syncName), syncName), nullptr));
	fSyncAtom = sync ? sync->atom : XCB_NONE;
	fWakeWindow = xcb_generate_id(c);
	const uint32 wakeMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
	xcb_create_window(c, XCB_COPY_FROM_PARENT, fWakeWindow, fConnection.Root(), -1, -1, 1, 1, 0,
	                  XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
	                  &wakeMask);
	xcb_flush(c);
	fThread = std::thread([this] { Run(); });
}

X11EventLoop::~X11EventLoop()
{
	xcb_connection_t* c = fConnection.Connection();
	xcb_client_message_event_t stop{};
	stop.response_type = XCB_CLIENT_MESSAGE;
	stop.format = 32;
	stop.window = fWakeWindow;
	stop.type = fWakeAtom;
	xcb_send_event(c, 0, fWakeWindow, XCB_EVENT_MASK_NO_EVENT,
	               reinterpret_cast<const char*>(&stop));
	xcb_flush(c);
	fThread.join();
	xcb_destroy_window(c, fWakeWindow);
	xcb_flush(c);
}

void X11EventLoop::Run()
{
	xcb_connection_t* c = fConnection.Connection();
	while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
		// Busy until every event read so far is handled (MayHaveUnseenEvents).
		fBusy.store(true, std::memory_order_release);
		bool stop = false;
		while (event && !stop) {
			stop = (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
			       reinterpret_cast<xcb_client_message_event_t*>(event)->type == fWakeAtom &&
			       reinterpret_cast<xcb_client_message_event_t*>(event)->window == fWakeWindow;
			if (!stop)
				HandleEvent(event);
			free(event);
			event = stop ? nullptr : xcb_poll_for_queued_event(c);
		}
		fBusy.store(false, std::memory_order_release);
		if (stop)
			return;
	}
	// The connection broke: the X server went away, or it closed this
	// client. Nothing the application shows can be seen any more, and
	// nothing brings the connection back, so it ends as X clients do, with
	// a message and a non-zero status, instead of running on unseen. It
	// ends here, without unwinding: the other threads still run and may be
	// waiting on this display. Its socket files go first, so that a new
	// start is not handed to a process that is gone. A process whose
	// application has ended already (a test tearing down its X server) has
	// nothing left to show and is left to finish.
	if (!ApplicationAddress().IsValid()) {
		std::lock_guard lock(fSyncLock);
		fSyncSeen = UINT64_MAX;
		fSynced.notify_all();
		return;
	}
	const char* display = getenv("DISPLAY");
	fprintf(stderr, "%s: lost the connection to the X server%s%s (xcb error %d); exiting\n",
	        program_invocation_short_name, display ? " on " : "", display ? display : "",
	        xcb_connection_has_error(c));
	fflush(NULL);
	TransportAbandon();
	_exit(1);
}

void X11EventLoop::Sync()
{
	if (std::this_thread::get_id() == fThread.get_id())
		return;
	xcb_connection_t* c = fConnection.Connection();
	std::unique_lock lock(fSyncLock);
	const uint64_t ticket = ++fSyncAsked;
	const uint32 value = static_cast<uint32>(ticket);
	xcb_change_property(c, XCB_PROP_MODE_REPLACE, fWakeWindow, fSyncAtom, XCB_ATOM_CARDINAL, 32, 1,
	                    &value);
	xcb_flush(c);
	fSynced.wait_for(lock, std::chrono::seconds(2), [&] { return fSyncSeen >= ticket; });
}

bool X11EventLoop::MayHaveUnseenEvents()
{
	if (fBusy.load(std::memory_order_acquire))
		return true;
	pollfd unread{xcb_get_file_descriptor(fConnection.Connection()), POLLIN, 0};
	return poll(&unread, 1, 0) > 0;
}

void X11EventLoop::WatchDesktop(const xcb_generic_event_t* event)
{
	const uint8 type = event->response_type & 0x7f;
	const xcb_ewmh_connection_t& ewmh = fConnection.Ewmh();
	xcb_window_t window = XCB_NONE;
	switch (type) {
		case XCB_MAP_NOTIFY:
			window = reinterpret_cast<const xcb_map_notify_event_t*>(event)->window;
			break;
		case XCB_UNMAP_NOTIFY:
			window = reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window;
			break;
		case XCB_DESTROY_NOTIFY:
			window = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
			break;
		case XCB_REPARENT_NOTIFY:
			window = reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window;
			break;
		case XCB_CONFIGURE_NOTIFY:
			window = reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window;
			break;
		case XCB_PROPERTY_NOTIFY: {
			auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
			const xcb_atom_t atom = property->atom;
			const bool matters =
			        property->window == fConnection.Root()
			                ? atom == ewmh._NET_WORKAREA || atom == ewmh._NET_CLIENT_LIST ||
			                          atom == ewmh._NET_CURRENT_DESKTOP ||
			                          atom == ewmh._NET_NUMBER_OF_DESKTOPS
			                : atom == ewmh._NET_WM_STRUT || atom == ewmh._NET_WM_STRUT_PARTIAL ||
			                          atom == ewmh._NET_WM_WINDOW_TYPE;
			if (matters)
				fConnection.DesktopCache().Invalidate();
			return;
		}
		default: {
			const uint8 randr = fConnection.RandrFirstEvent();
			if (randr != 0 && (type == randr + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
			                   type == randr + XCB_RANDR_NOTIFY))
				fConnection.DesktopCache().Invalidate();
			return;
		}
	}
	if (window == fConnection.Root() ||
	    (window != fWakeWindow && window != XCB_NONE && !fConnection.Find(window)))
		fConnection.DesktopCache().Invalidate();
}

void X11EventLoop::HandleEvent(xcb_generic_event_t* event)
{
	WatchDesktop(event);
	switch (event->response_type & 0x7f) {
		case 0: {
			auto* error = reinterpret_cast<xcb_generic_error_t*>(event);
			fConnection.CountError();
			fprintf(stderr, "x11: X protocol error %u (request %u.%u, resource 0x%x)\n",
			        error->error_code, error->major_code, error->minor_code, error->resource_id);
			break;
		}
		case XCB_EXPOSE:
			HandleExpose(reinterpret_cast<xcb_expose_event_t*>(event), event->full_sequence);
			break;
		case XCB_GRAPHICS_EXPOSURE: {
			// Part of a copy inside a window that X could not make: to the
			// kit, the same loss as an expose.
			auto* graphics = reinterpret_cast<xcb_graphics_exposure_event_t*>(event);
			xcb_expose_event_t expose{};
			expose.window = graphics->drawable;
			expose.x = graphics->x;
			expose.y = graphics->y;
			expose.width = graphics->width;
			expose.height = graphics->height;
			expose.count = graphics->count;
			HandleExpose(&expose, 0, false);
			break;
		}
		case XCB_VISIBILITY_NOTIFY:
			HandleVisibility(reinterpret_cast<xcb_visibility_notify_event_t*>(event));
			break;
		case XCB_BUTTON_PRESS:
			HandleButton(reinterpret_cast<xcb_button_press_event_t*>(event), true);
			break;
		case XCB_BUTTON_RELEASE:
			HandleButton(reinterpret_cast<xcb_button_press_event_t*>(event), false);
			break;
		case XCB_MOTION_NOTIFY:
			HandleMotion(reinterpret_cast<xcb_motion_notify_event_t*>(event));
			break;
		case XCB_KEY_PRESS:
			HandleKey(reinterpret_cast<xcb_key_press_event_t*>(event));
			break;
		case XCB_PROPERTY_NOTIFY:
			HandleProperty(reinterpret_cast<xcb_property_notify_event_t*>(event));
			break;
		case XCB_CLIENT_MESSAGE:
			HandleClientMessage(reinterpret_cast<xcb_client_message_event_t*>(event));
			break;
		case XCB_CONFIGURE_NOTIFY: {
			auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
			if (configure->window == fConnection.Root() && configure->event == fConnection.Root())
				HandleRootConfigure(configure);
			break;
		}
		default:
			fKeyboard->HandleEvent(event);
			break;
	}
	if (fScreenWatch.Concerns(event))
		ScreenMayHaveChanged();
}

void X11EventLoop::HandleExpose(const xcb_expose_event_t* event, uint32 sequence,
                                bool mayBeRepainted)
{
	// X splits one loss into several rectangles and says how many follow;
	// the kit gets their union once.
	std::shared_ptr<X11WindowRecord> record = fConnection.Find(event->window);
	if (!record)
		return;
	BMessenger target;
	BRect area;
	{
		std::lock_guard lock(fConnection.Lock());
		int32 left = event->x + record->offsetX;
		int32 top = event->y + record->offsetY;
		int32 right = left + event->width - 1;
		int32 bottom = top + event->height - 1;
		if (mayBeRepainted &&
		    record->RepaintedSince(sequence, event->x, event->y, event->width, event->height)) {
			// Painted again since: nothing of it is lost.
		} else if (record->exposeRight < record->exposeLeft) {
			record->exposeLeft = left;
			record->exposeTop = top;
			record->exposeRight = right;
			record->exposeBottom = bottom;
		} else {
			record->exposeLeft = std::min(record->exposeLeft, left);
			record->exposeTop = std::min(record->exposeTop, top);
			record->exposeRight = std::max(record->exposeRight, right);
			record->exposeBottom = std::max(record->exposeBottom, bottom);
		}
		if (event->count > 0)
			return;
		if (record->exposeRight < record->exposeLeft)
			return; // all of it painted again
		area.Set(record->exposeLeft, record->exposeTop, record->exposeRight, record->exposeBottom);
		record->exposeRight = record->exposeLeft - 1;
		target = record->target;
	}
	BMessage message(B_INVALIDATE);
	message.AddRect("rect", area);
	Post(target, &message, kPostTimeoutUs);
}

void X11EventLoop::HandleVisibility(const xcb_visibility_notify_event_t* event)
{
	std::shared_ptr<X11WindowRecord> record = fConnection.Find(event->window);
	if (!record)
		return;
	BMessenger target;
	BRect area;
	{
		std::lock_guard lock(fConnection.Lock());
		const bool was = record->unobscured;
		record->unobscured = event->state == XCB_VISIBILITY_UNOBSCURED;
		if (!was || record->unobscured || !record->mapped)
			return;
		// Copies made without a report may have reached X after it covered
		// the window: what they put may not be the window's pixels.
		area.Set(record->offsetX, record->offsetY, record->offsetX + record->nativeWidth - 1,
		         record->offsetY + record->nativeHeight - 1);
		target = record->target;
	}
	BMessage message(B_INVALIDATE);
	message.AddRect("rect", area);
	Post(target, &message, kPostTimeoutUs);
}

void X11EventLoop::HandleButton(const xcb_button_press_event_t* event, bool pressed)
{
	int32 button = KitButton(event->detail);
	if (button == 0)
		return; // wheel and extra buttons: nothing in the kit takes them yet
	BMessenger target;
	BPoint where;
	if (!PointerTarget(event->event, event->event_x, event->event_y, &target, &where))
		return;
	int32 before = KitButtonsFromState(event->state);
	int32 buttons = pressed ? (before | button) : (before & ~button);

	BMessage message(pressed ? B_MOUSE_DOWN : B_MOUSE_UP);
	message.AddInt64("when", system_time());
	message.AddPoint("where", where);
	message.AddPoint("screen_where", BPoint(event->root_x, event->root_y));
	message.AddInt32("buttons", buttons);
	message.AddInt32("modifiers", KitModifiers(event->state));
	if (pressed) {
		bool again = event->detail == fLastPressButton &&
		             event->time - fLastPressTime <= kMultiClickMs &&
		             std::abs(event->root_x - fLastPressX) <= kMultiClickDistance &&
		             std::abs(event->root_y - fLastPressY) <= kMultiClickDistance;
		fClicks = again ? fClicks + 1 : 1;
		fLastPressButton = event->detail;
		fLastPressTime = event->time;
		fLastPressX = event->root_x;
		fLastPressY = event->root_y;
		message.AddInt32("clicks", fClicks);
	}
	Post(target, &message, kPostTimeoutUs);
}

bool X11EventLoop::PointerTarget(xcb_window_t window, int32 x, int32 y, BMessenger* target,
                                 BPoint* where)
{
	std::shared_ptr<X11WindowRecord> record = fConnection.Find(window);
	if (!record)
		return false;
	std::lock_guard lock(fConnection.Lock());
	*target = record->target;
	where->Set(x + record->offsetX, y + record->offsetY);
	return true;
}

void X11EventLoop::HandleMotion(const xcb_motion_notify_event_t* event)
{
	BMessenger target;
	BPoint where;
	if (!PointerTarget(event->event, event->event_x, event->event_y, &target, &where))
		return;
	BMessage message(B_MOUSE_MOVED);
	message.AddInt64("when", system_time());
	message.AddPoint("where", where);
	message.AddPoint("screen_where", BPoint(event->root_x, event->root_y));
	message.AddInt32("buttons", KitButtonsFromState(event->state));
	Post(target, &message, 0);
}

void X11EventLoop::HandleKey(const xcb_key_press_event_t* event)
{
	std::string bytes = fKeyboard->Bytes(event);
	if (bytes.empty())
		return;
	std::shared_ptr<X11WindowRecord> record = fConnection.Find(event->event);
	if (!record)
		return;
	BMessenger target;
	{
		std::lock_guard lock(fConnection.Lock());
		target = record->target;
	}
	BMessage message(B_KEY_DOWN);
	message.AddInt64("when", system_time());
	message.AddString("bytes", bytes.c_str());
	message.AddInt32("key", event->detail);
	message.AddInt32("modifiers", KitModifiers(event->state));
	Post(target, &message, kPostTimeoutUs);
}

void X11EventLoop::HandleProperty(const xcb_property_notify_event_t* event)
{
	if (event->window == fWakeWindow && event->atom == fSyncAtom) {
		std::lock_guard lock(fSyncLock);
		fSyncSeen++;
		fSynced.notify_all();
		return;
	}
	if (event->window != fConnection.Root() ||
	    event->atom != fConnection.Ewmh()._NET_CURRENT_DESKTOP)
		return;
	// The value is read when the event is handled, so switches in quick
	// succession may show as one, or as none when they end where they began;
	// the unmanaged windows are raised again in every case.
	int32 now = fConnection.CurrentWorkspace();
	int32 before = fConnection.ExchangeSeenWorkspace(now);
	WorkspaceSwitched(before, now);
}

void X11EventLoop::WorkspaceSwitched(int32 from, int32 to)
{
	struct Delivery {
		BMessenger target;
		bool left;
		bool entered;
	};
	std::vector<Delivery> deliveries;
	{
		std::lock_guard lock(fConnection.Lock());
		for (auto& [window, record] : fConnection.WindowsLocked()) {
			bool wasOn = X11Connection::OnWorkspace(record->workspaces, from);
			bool isOn = X11Connection::OnWorkspace(record->workspaces, to);
			if (from != to && (wasOn || isOn))
				deliveries.push_back({record->target, wasOn, isOn});
			// A window outside the window manager's care is seen on every
			// workspace unless we unmap it; keep it above the windows of the
			// new workspace.
			fConnection.UpdateMapping(window, *record);
			if (record->overrideRedirect && record->mapped) {
				uint32 above = XCB_STACK_MODE_ABOVE;
				xcb_configure_window(fConnection.Connection(), window, XCB_CONFIG_WINDOW_STACK_MODE,
				                     &above);
			}
		}
	}
	xcb_flush(fConnection.Connection());
	for (Delivery& delivery : deliveries) {
		if (delivery.left) {
			BMessage message(B_WORKSPACE_ACTIVATED);
			message.AddInt64("when", system_time());
			message.AddInt32("workspace", from);
			message.AddBool("active", false);
			Post(delivery.target, &message, kPostTimeoutUs);
		}
		if (delivery.entered) {
			BMessage message(B_WORKSPACE_ACTIVATED);
			message.AddInt64("when", system_time());
			message.AddInt32("workspace", to);
			message.AddBool("active", true);
			Post(delivery.target, &message, kPostTimeoutUs);
		}
	}
}

void X11EventLoop::HandleClientMessage(const xcb_client_message_event_t* event)
{
	if (event->type != fConnection.Ewmh().WM_PROTOCOLS || event->format != 32 ||
	    event->data.data32[0] != fConnection.WmDeleteWindow())
		return;
	std::shared_ptr<X11WindowRecord> record = fConnection.Find(event->window);
	if (!record)
		return;
	BMessenger target;
	{
		std::lock_guard lock(fConnection.Lock());
		target = record->target;
	}
	BMessage message(B_QUIT_REQUESTED);
	Post(target, &message, kPostTimeoutUs);
}

void X11EventLoop::HandleRootConfigure(const xcb_configure_notify_event_t* event)
{
	fConnection.SetRootSize(event->width, event->height);
}

void X11EventLoop::ScreenMayHaveChanged()
{
	BRect screen;
	if (!fScreenWatch.Changed(&screen))
		return;
	std::vector<BMessenger> targets;
	{
		std::lock_guard lock(fConnection.Lock());
		for (auto& [window, record] : fConnection.WindowsLocked())
			targets.push_back(record->target);
	}
	for (const BMessenger& target : targets) {
		BMessage message(B_SCREEN_CHANGED);
		message.AddRect("frame", screen);
		Post(target, &message, kPostTimeoutUs);
	}
}

void X11EventLoop::Post(const BMessenger& target, BMessage* message, bigtime_t timeout)
{
	// A window that is gone or too busy loses the event; the display goes on.
	target.SendMessage(message, static_cast<BHandler*>(nullptr), timeout);
}

} // namespace kit
