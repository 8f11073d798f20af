#include "X11Connection.h"

#include <xcb/randr.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "AppDefs.h"
#include "InterfaceDefs.h"
#include "Message.h"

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

template <typename T> struct FreeDeleter {
	void operator()(T* p) const { free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter<T>>;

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

bool OnWorkspace(uint32 mask, int32 workspace)
{
	if (mask == B_ALL_WORKSPACES || mask == B_CURRENT_WORKSPACE)
		return true;
	return workspace >= 0 && workspace < 32 && (mask & (1u << workspace)) != 0;
}

xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name)
{
	XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
	        connection, xcb_intern_atom(connection, 0, strlen(name), name), nullptr));
	return reply ? reply->atom : XCB_NONE;
}

} // namespace

std::shared_ptr<X11Connection> X11Connection::Open(const char* display, std::string* error)
{
	std::shared_ptr<X11Connection> connection(new X11Connection());
	if (!connection->Setup(display, error))
		return nullptr;
	connection->fEventThread = std::thread([raw = connection.get()] { raw->EventLoop(); });
	return connection;
}

bool X11Connection::Setup(const char* display, std::string* error)
{
	int screenNumber = 0;
	fConnection = xcb_connect(display, &screenNumber);
	if (xcb_connection_has_error(fConnection)) {
		const char* name = display ? display : getenv("DISPLAY");
		*error = std::string("cannot connect to the X server ") + (name ? name : "(no DISPLAY)");
		return false;
	}
	xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(fConnection));
	for (int i = 0; i < screenNumber && screens.rem; i++)
		xcb_screen_next(&screens);
	if (!screens.rem) {
		*error = "the X server has no such screen";
		return false;
	}
	fScreen = screens.data;
	fScreenNumber = screenNumber;
	for (auto depths = xcb_screen_allowed_depths_iterator(fScreen); depths.rem && !fVisual;
	     xcb_depth_next(&depths)) {
		for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
		     xcb_visualtype_next(&visuals)) {
			if (visuals.data->visual_id == fScreen->root_visual) {
				fVisual = visuals.data;
				break;
			}
		}
	}
	if (!fVisual) {
		*error = "the X server's root visual is not listed";
		return false;
	}
	fRootWidth = fScreen->width_in_pixels;
	fRootHeight = fScreen->height_in_pixels;

	fEwmhReady =
	        xcb_ewmh_init_atoms_replies(&fEwmh, xcb_ewmh_init_atoms(fConnection, &fEwmh), nullptr);
	if (!fEwmhReady) {
		*error = "cannot intern the window manager atoms";
		return false;
	}
	fWmDeleteWindow = InternAtom(fConnection, "WM_DELETE_WINDOW");
	fMotifWmHints = InternAtom(fConnection, "_MOTIF_WM_HINTS");
	fWakeAtom = InternAtom(fConnection, "_KIT_EVENT_THREAD_STOP");

	const xcb_query_extension_reply_t* randr = xcb_get_extension_data(fConnection, &xcb_randr_id);
	if (randr && randr->present) {
		XcbReply<xcb_randr_query_version_reply_t> version(xcb_randr_query_version_reply(
		        fConnection, xcb_randr_query_version(fConnection, 1, 5), nullptr));
		fHasRandr = version && (version->major_version > 1 || version->minor_version >= 5);
	}

	// The root tells us about workspace switches (a property) and resizes.
	uint32 rootMask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
	xcb_change_window_attributes(fConnection, Root(), XCB_CW_EVENT_MASK, &rootMask);

	fWakeWindow = xcb_generate_id(fConnection);
	xcb_create_window(fConnection, XCB_COPY_FROM_PARENT, fWakeWindow, Root(), -1, -1, 1, 1, 0,
	                  XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
	fWorkspace = CurrentWorkspace();
	fKeyboard = std::make_unique<X11Keyboard>(fConnection);
	RoundTrip();
	return true;
}

X11Connection::~X11Connection()
{
	if (fEventThread.joinable()) {
		xcb_client_message_event_t stop{};
		stop.response_type = XCB_CLIENT_MESSAGE;
		stop.format = 32;
		stop.window = fWakeWindow;
		stop.type = fWakeAtom;
		xcb_send_event(fConnection, 0, fWakeWindow, XCB_EVENT_MASK_NO_EVENT,
		               reinterpret_cast<const char*>(&stop));
		xcb_flush(fConnection);
		fEventThread.join();
	}
	if (fEwmhReady)
		xcb_ewmh_connection_wipe(&fEwmh);
	if (fConnection)
		xcb_disconnect(fConnection);
}

void X11Connection::RoundTrip()
{
	free(xcb_get_input_focus_reply(fConnection, xcb_get_input_focus(fConnection), nullptr));
}

BRect X11Connection::PrimaryMonitor()
{
	BRect root(0, 0, RootWidth() - 1, RootHeight() - 1);
	if (!fHasRandr)
		return root;
	XcbReply<xcb_randr_get_monitors_reply_t> monitors(xcb_randr_get_monitors_reply(
	        fConnection, xcb_randr_get_monitors(fConnection, Root(), 1), nullptr));
	if (!monitors)
		return root;
	BRect first, atOrigin, primary;
	for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem;
	     xcb_randr_monitor_info_next(&it)) {
		const xcb_randr_monitor_info_t* m = it.data;
		if (m->width == 0 || m->height == 0)
			continue;
		BRect frame(m->x, m->y, m->x + m->width - 1, m->y + m->height - 1);
		if (!first.IsValid())
			first = frame;
		if (!atOrigin.IsValid() && frame.Contains(BPoint(0, 0)))
			atOrigin = frame;
		if (m->primary && !primary.IsValid())
			primary = frame;
	}
	if (primary.IsValid())
		return primary;
	if (atOrigin.IsValid())
		return atOrigin;
	return first.IsValid() ? first : root;
}

int32 X11Connection::CurrentWorkspace()
{
	uint32 desktop = 0;
	if (!xcb_ewmh_get_current_desktop_reply(
	            &fEwmh, xcb_ewmh_get_current_desktop(&fEwmh, fScreenNumber), &desktop, nullptr))
		return 0;
	return desktop < 32 ? static_cast<int32>(desktop) : 0;
}

int32 X11Connection::CountWorkspaces()
{
	uint32 count = 0;
	if (!xcb_ewmh_get_number_of_desktops_reply(
	            &fEwmh, xcb_ewmh_get_number_of_desktops(&fEwmh, fScreenNumber), &count, nullptr))
		return 1;
	return count == 0 ? 1 : static_cast<int32>(count < 32 ? count : 32);
}

void X11Connection::UpdateMapping(xcb_window_t window, X11WindowRecord& record)
{
	bool wanted = record.shown && record.hasArea &&
	              (!record.overrideRedirect || OnWorkspace(record.workspaces, fWorkspace.load()));
	if (wanted == record.mapped)
		return;
	record.mapped = wanted;
	if (wanted) {
		xcb_map_window(fConnection, window);
		if (record.overrideRedirect) {
			uint32 above = XCB_STACK_MODE_ABOVE;
			xcb_configure_window(fConnection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
		}
	} else {
		xcb_unmap_window(fConnection, window);
	}
}

void X11Connection::Register(xcb_window_t window, std::shared_ptr<X11WindowRecord> record)
{
	std::lock_guard lock(fLock);
	fWindows[window] = std::move(record);
}

void X11Connection::Unregister(xcb_window_t window)
{
	std::lock_guard lock(fLock);
	fWindows.erase(window);
}

std::shared_ptr<X11WindowRecord> X11Connection::Find(xcb_window_t window)
{
	std::lock_guard lock(fLock);
	auto found = fWindows.find(window);
	return found == fWindows.end() ? nullptr : found->second;
}

void X11Connection::Post(const BMessenger& target, BMessage* message, bigtime_t timeout)
{
	// A window that is gone or too busy loses the event; the display goes on.
	target.SendMessage(message, static_cast<BHandler*>(nullptr), timeout);
}

void X11Connection::EventLoop()
{
	while (xcb_generic_event_t* event = xcb_wait_for_event(fConnection)) {
		bool stop = (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
		            reinterpret_cast<xcb_client_message_event_t*>(event)->type == fWakeAtom &&
		            reinterpret_cast<xcb_client_message_event_t*>(event)->window == fWakeWindow;
		if (!stop)
			HandleEvent(event);
		free(event);
		if (stop)
			return;
	}
	// The connection broke (the server went away): windows stay as they are.
}

void X11Connection::HandleEvent(xcb_generic_event_t* event)
{
	switch (event->response_type & 0x7f) {
		case 0: {
			auto* error = reinterpret_cast<xcb_generic_error_t*>(event);
			fErrors++;
			fprintf(stderr, "x11: X protocol error %u (request %u.%u, resource 0x%x)\n",
			        error->error_code, error->major_code, error->minor_code, error->resource_id);
			break;
		}
		case XCB_EXPOSE:
			HandleExpose(reinterpret_cast<xcb_expose_event_t*>(event));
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
		case XCB_MAPPING_NOTIFY:
			fKeyboard->MappingChanged(reinterpret_cast<xcb_mapping_notify_event_t*>(event));
			break;
		case XCB_PROPERTY_NOTIFY:
			HandleProperty(reinterpret_cast<xcb_property_notify_event_t*>(event));
			break;
		case XCB_CLIENT_MESSAGE:
			HandleClientMessage(reinterpret_cast<xcb_client_message_event_t*>(event));
			break;
		case XCB_CONFIGURE_NOTIFY: {
			auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
			if (configure->window == Root())
				HandleRootConfigure(configure);
			break;
		}
		default:
			break;
	}
}

void X11Connection::HandleExpose(const xcb_expose_event_t* event)
{
	// X splits one loss into several rectangles and says how many follow;
	// the kit gets their union once.
	std::shared_ptr<X11WindowRecord> record = Find(event->window);
	if (!record)
		return;
	BMessenger target;
	BRect area;
	{
		std::lock_guard lock(fLock);
		int32 left = event->x + record->offsetX;
		int32 top = event->y + record->offsetY;
		int32 right = left + event->width - 1;
		int32 bottom = top + event->height - 1;
		if (record->exposeRight < record->exposeLeft) {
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
		area.Set(record->exposeLeft, record->exposeTop, record->exposeRight, record->exposeBottom);
		record->exposeRight = record->exposeLeft - 1;
		target = record->target;
	}
	BMessage message(B_INVALIDATE);
	message.AddRect("rect", area);
	Post(target, &message, kPostTimeoutUs);
}

void X11Connection::HandleButton(const xcb_button_press_event_t* event, bool pressed)
{
	int32 button = KitButton(event->detail);
	if (button == 0)
		return; // wheel and extra buttons: nothing in the kit takes them yet
	std::shared_ptr<X11WindowRecord> record = Find(event->event);
	if (!record)
		return;
	BMessenger target;
	BPoint where;
	{
		std::lock_guard lock(fLock);
		target = record->target;
		where.Set(event->event_x + record->offsetX, event->event_y + record->offsetY);
	}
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

void X11Connection::HandleMotion(const xcb_motion_notify_event_t* event)
{
	std::shared_ptr<X11WindowRecord> record = Find(event->event);
	if (!record)
		return;
	BMessenger target;
	BPoint where;
	{
		std::lock_guard lock(fLock);
		target = record->target;
		where.Set(event->event_x + record->offsetX, event->event_y + record->offsetY);
	}
	BMessage message(B_MOUSE_MOVED);
	message.AddInt64("when", system_time());
	message.AddPoint("where", where);
	message.AddPoint("screen_where", BPoint(event->root_x, event->root_y));
	message.AddInt32("buttons", KitButtonsFromState(event->state));
	Post(target, &message, 0);
}

void X11Connection::HandleKey(const xcb_key_press_event_t* event)
{
	std::string bytes = fKeyboard->Bytes(event);
	if (bytes.empty())
		return;
	std::shared_ptr<X11WindowRecord> record = Find(event->event);
	if (!record)
		return;
	BMessenger target;
	{
		std::lock_guard lock(fLock);
		target = record->target;
	}
	BMessage message(B_KEY_DOWN);
	message.AddInt64("when", system_time());
	message.AddString("bytes", bytes.c_str());
	message.AddInt32("key", event->detail);
	message.AddInt32("modifiers", KitModifiers(event->state));
	Post(target, &message, kPostTimeoutUs);
}

void X11Connection::HandleProperty(const xcb_property_notify_event_t* event)
{
	if (event->window != Root() || event->atom != fEwmh._NET_CURRENT_DESKTOP)
		return;
	// The value is read when the event is handled, so switches in quick
	// succession may show as one, or as none when they end where they began;
	// the unmanaged windows are raised again in every case.
	int32 now = CurrentWorkspace();
	int32 before = fWorkspace.exchange(now);
	WorkspaceSwitched(before, now);
}

void X11Connection::WorkspaceSwitched(int32 from, int32 to)
{
	struct Delivery {
		BMessenger target;
		bool left;
		bool entered;
	};
	std::vector<Delivery> deliveries;
	{
		std::lock_guard lock(fLock);
		for (auto& [window, record] : fWindows) {
			bool wasOn = OnWorkspace(record->workspaces, from);
			bool isOn = OnWorkspace(record->workspaces, to);
			if (from != to && (wasOn || isOn))
				deliveries.push_back({record->target, wasOn, isOn});
			// A window outside the window manager's care is seen on every
			// workspace unless we unmap it; keep it above the windows of the
			// new workspace.
			UpdateMapping(window, *record);
			if (record->overrideRedirect && record->mapped) {
				uint32 above = XCB_STACK_MODE_ABOVE;
				xcb_configure_window(fConnection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
			}
		}
	}
	xcb_flush(fConnection);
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

void X11Connection::HandleClientMessage(const xcb_client_message_event_t* event)
{
	if (event->type != fEwmh.WM_PROTOCOLS || event->format != 32 ||
	    event->data.data32[0] != fWmDeleteWindow)
		return;
	std::shared_ptr<X11WindowRecord> record = Find(event->window);
	if (!record)
		return;
	BMessenger target;
	{
		std::lock_guard lock(fLock);
		target = record->target;
	}
	BMessage message(B_QUIT_REQUESTED);
	Post(target, &message, kPostTimeoutUs);
}

void X11Connection::HandleRootConfigure(const xcb_configure_notify_event_t* event)
{
	if (event->width == RootWidth() && event->height == RootHeight())
		return;
	fRootWidth = event->width;
	fRootHeight = event->height;
	BRect screen = PrimaryMonitor();
	std::vector<BMessenger> targets;
	{
		std::lock_guard lock(fLock);
		for (auto& [window, record] : fWindows)
			targets.push_back(record->target);
	}
	for (const BMessenger& target : targets) {
		BMessage message(B_SCREEN_CHANGED);
		message.AddRect("frame", screen);
		Post(target, &message, kPostTimeoutUs);
	}
}

} // namespace kit
