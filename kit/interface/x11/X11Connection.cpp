#include "X11Connection.h"

#include <signal.h>
#include <xcb/randr.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "InterfaceDefs.h"
#include "Registry.h"
#include "X11EventLoop.h"
#include "XcbReply.h"

namespace kit {

namespace {

xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name)
{
	XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
	        connection, xcb_intern_atom(connection, 0, strlen(name), name), nullptr));
	return reply ? reply->atom : XCB_NONE;
}

} // namespace

bool X11Connection::OnWorkspace(uint32 mask, int32 workspace)
{
	if (mask == B_ALL_WORKSPACES || mask == B_CURRENT_WORKSPACE)
		return true;
	return workspace >= 0 && workspace < 32 && (mask & (1u << workspace)) != 0;
}

std::shared_ptr<X11Connection> X11Connection::Open(const char* display, std::string* error)
{
	static std::atomic<uint64> serials{0};
	std::shared_ptr<X11Connection> connection(new X11Connection());
	connection->fSerial = ++serials;
	if (!connection->Setup(display, error))
		return nullptr;
	connection->fEvents = std::make_unique<X11EventLoop>(*connection);
	return connection;
}

bool X11Connection::Setup(const char* display, std::string* error)
{
	// XCB writes to the X server's socket without MSG_NOSIGNAL: a thread
	// that flushes just after the server went away would die of SIGPIPE
	// before the event thread can say what happened and end the process
	// (X11EventLoop::Run). A program that chose its own handling keeps it.
	struct sigaction pipe{};
	if (sigaction(SIGPIPE, nullptr, &pipe) == 0 && pipe.sa_handler == SIG_DFL) {
		pipe.sa_handler = SIG_IGN;
		sigemptyset(&pipe.sa_mask);
		pipe.sa_flags = 0;
		sigaction(SIGPIPE, &pipe, nullptr);
	}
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

	const xcb_query_extension_reply_t* randr = xcb_get_extension_data(fConnection, &xcb_randr_id);
	if (randr && randr->present) {
		XcbReply<xcb_randr_query_version_reply_t> version(xcb_randr_query_version_reply(
		        fConnection, xcb_randr_query_version(fConnection, 1, 5), nullptr));
		fHasRandr = version && (version->major_version > 1 || version->minor_version >= 5);
		if (fHasRandr) {
			xcb_randr_select_input(fConnection, Root(),
			                       XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE |
			                               XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
			                               XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
			fRandrFirstEvent = randr->first_event;
		}
	}

	// The root tells us about workspace switches (a property) and resizes,
	// and about the windows of others coming, going and moving (the panel
	// among them: see X11DesktopCache).
	uint32 rootMask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
	                  XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
	xcb_change_window_attributes(fConnection, Root(), XCB_CW_EVENT_MASK, &rootMask);

	fWorkspace = CurrentWorkspace();
	RoundTrip();
	return true;
}

bool X11WindowRecord::RepaintedSince(uint32 sequence, int32 x, int32 y, int32 width,
                                     int32 height) const
{
	// What is left of the rectangle, as pieces that do not overlap (edges
	// excluded on the right and bottom); each later upload cuts what it
	// covers out of every piece, leaving at most four smaller ones.
	struct Piece {
		int32 left, top, right, bottom;
	};
	if (width <= 0 || height <= 0)
		return false;
	std::vector<Piece> rest{{x, y, x + width, y + height}};
	std::vector<Piece> next;
	for (const Painted& p : painted) {
		if (static_cast<int32>(p.sequence - sequence) <= 0 || p.width <= 0 || p.height <= 0)
			continue;
		const Piece cut{p.x, p.y, p.x + p.width, p.y + p.height};
		next.clear();
		for (const Piece& piece : rest) {
			if (cut.left >= piece.right || cut.right <= piece.left || cut.top >= piece.bottom ||
			    cut.bottom <= piece.top) {
				next.push_back(piece);
				continue;
			}
			// Above and below the cut, then beside it within its rows.
			const int32 top = std::max(piece.top, cut.top);
			const int32 bottom = std::min(piece.bottom, cut.bottom);
			if (piece.top < top)
				next.push_back({piece.left, piece.top, piece.right, top});
			if (bottom < piece.bottom)
				next.push_back({piece.left, bottom, piece.right, piece.bottom});
			if (piece.left < cut.left)
				next.push_back({piece.left, top, cut.left, bottom});
			if (cut.right < piece.right)
				next.push_back({cut.right, top, piece.right, bottom});
		}
		rest.swap(next);
		if (rest.empty())
			return true;
	}
	return false;
}

X11Connection::~X11Connection()
{
	// The event thread goes first: it uses the connection to the end.
	fEvents.reset();
	if (fEwmhReady)
		xcb_ewmh_connection_wipe(&fEwmh);
	if (fConnection)
		xcb_disconnect(fConnection);
}

void X11Connection::RoundTrip()
{
	free(xcb_get_input_focus_reply(fConnection, xcb_get_input_focus(fConnection), nullptr));
}

void X11Connection::SeeEvents()
{
	fEvents->Sync();
}

void X11Connection::SeeEventsIfPending()
{
	// A window's work for one message asks the display several things
	// (the monitor, the panel, the work area; a dozen calls for a new
	// notice), each of which would look at the socket again. What X sent
	// before the message was taken is seen by the first look; what it
	// sends while the message is handled comes with no order to that work
	// and is seen by the next message's. So a looper's thread looks once
	// per message; any other thread at every call.
	thread_local uint64 tConnection = 0;
	thread_local uint64 tMessage = 0;
	const uint64 message = MessagesTakenByThisThread();
	if (message != 0 && message == tMessage && tConnection == fSerial)
		return;
	if (fEvents->MayHaveUnseenEvents())
		fEvents->Sync();
	tConnection = fSerial;
	tMessage = message;
}

BRect X11Connection::PrimaryMonitor()
{
	return fDesktop.PrimaryMonitor([this] { return ReadPrimaryMonitor(); });
}

BRect X11Connection::ReadPrimaryMonitor()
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
	bool wanted = record.shown && record.framed && record.hasArea &&
	              (!record.overrideRedirect || OnWorkspace(record.workspaces, fWorkspace.load()));
	if (wanted == record.mapped)
		return;
	record.mapped = wanted;
	// What X says of its visibility comes again after a map.
	record.unobscured = false;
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

std::map<xcb_window_t, std::shared_ptr<X11WindowRecord>>& X11Connection::WindowsLocked()
{
	return fWindows;
}

void X11Connection::SetRootSize(int32 width, int32 height)
{
	fRootWidth = width;
	fRootHeight = height;
}

std::shared_ptr<X11WindowRecord> X11Connection::Find(xcb_window_t window)
{
	std::lock_guard lock(fLock);
	auto found = fWindows.find(window);
	return found == fWindows.end() ? nullptr : found->second;
}

} // namespace kit
