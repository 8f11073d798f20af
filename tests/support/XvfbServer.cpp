/*
 * Launches Xvfb as a child process and drives it as an ordinary X client over xcb. The server
 * object learns its display number from a pipe that the child inherits, and the client object
 * connects to that name. Client requests are only buffered by xcb until something flushes them, so
 * the methods that change server state end in RoundTrip, which returns once the server has handled
 * them. Queries wait for their own replies and turn a missing reply into an empty or default
 * result, while WaitUntil repeats such queries as root events arrive.
 */
#include "XvfbServer.h"

#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace kit::test {

namespace {

// One budget for the whole startup: the deadline is fixed before the first read, and each poll
// gets only what is left of it.
constexpr int kStartTimeoutMs = 20000;

// xcb hands out replies as malloc'd blocks that the caller must free, so delete would be wrong
// here. A null Reply means that the request failed or the connection broke.
template <typename T> struct FreeDeleter {
	void operator()(T* p) const { free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;

} // namespace

XvfbServer::XvfbServer(int width, int height)
{
	int pipeFds[2];
	if (pipe2(pipeFds, O_CLOEXEC) != 0) {
		fError = "pipe failed";
		return;
	}
	// Everything the child needs is prepared before fork: a process with
	// threads may only call async-signal-safe functions in the child.
	std::string fd = std::to_string(pipeFds[1]);
	std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
	// The pointers refer into fd and screen, so both strings must live until exec. With the
	// defaults the screen argument is "1280x800x24". -noreset keeps the server's state when its
	// last client disconnects.
	const char* argv[] = {"Xvfb",     "-displayfd",   fd.c_str(),  "-screen",
	                      "0",        screen.c_str(), "-nolisten", "tcp",
	                      "-noreset", "-nocursor",    nullptr};
	pid_t parent = getpid();
	fPid = fork();
	if (fPid == 0) {
		// Linux sends this signal when the thread that forked ends, not just the process, so the
		// constructing thread has to outlive the server. The setting survives exec.
		prctl(PR_SET_PDEATHSIG, SIGTERM);
		// The parent may have died before prctl took effect, and then no signal would ever come. A
		// changed parent id reveals that.
		if (getppid() != parent)
			_exit(1);
		fcntl(pipeFds[1], F_SETFD, 0); // Xvfb writes its display number here
		int null = open("/dev/null", O_WRONLY);
		if (null >= 0) {
			dup2(null, STDOUT_FILENO);
			dup2(null, STDERR_FILENO);
		}
		execvp("Xvfb", const_cast<char**>(argv));
		_exit(127);
	}
	// The parent must drop its copy of the write end. Otherwise a child that dies early would
	// never cause end of file, and the loop below would wait out its full limit.
	close(pipeFds[1]);
	if (fPid < 0) {
		close(pipeFds[0]);
		fError = "fork failed";
		return;
	}
	std::string number;
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
	// Reads one byte at a time up to the newline: "9", "9", newline gives "99" and the display
	// ":99". A failed exec closes the pipe, so read returns 0 and number stays empty.
	for (;;) {
		int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
		                                    deadline - std::chrono::steady_clock::now())
		                                    .count());
		pollfd p{pipeFds[0], POLLIN, 0};
		if (left <= 0 || poll(&p, 1, left) <= 0)
			break;
		char c;
		if (read(pipeFds[0], &c, 1) != 1 || c == '\n')
			break;
		number += c;
	}
	close(pipeFds[0]);
	// On this path fPid still names the child, so the destructor stops and reaps it even though no
	// display was announced.
	if (number.empty()) {
		fError = "Xvfb did not start (is it installed? scripts/bootstrap installs it)";
		return;
	}
	fDisplay = ":" + number;
}

XvfbServer::~XvfbServer()
{
	Kill();
}

void XvfbServer::Kill()
{
	// The test also covers a failed fork and a second call. It matters because kill with pid -1
	// would signal every process the user may signal.
	if (fPid > 0) {
		kill(fPid, SIGTERM);
		// Reaps the child, so no zombie remains and the server is gone on return.
		waitpid(fPid, nullptr, 0);
		fPid = -1;
	}
}

XTestClient::XTestClient(const std::string& display)
{
	int screenNumber = 0;
	fDisplay = display;
	// xcb_connect never returns null. A failed connection is an object in an error state that
	// still has to be disconnected, which the destructor does; fRoot then stays XCB_NONE.
	fConnection = xcb_connect(display.c_str(), &screenNumber);
	if (xcb_connection_has_error(fConnection))
		return;
	xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(fConnection)).data;
	fRoot = screen->root;
	fVisual = screen->root_visual;
	// Every window made, mapped or moved, and every root property change,
	// wakes WaitUntil.
	uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
	// Substructure events cover only direct children of the root, and property events only the
	// root itself. A change to a property of some other window does not wake WaitUntil.
	xcb_change_window_attributes(fConnection, fRoot, XCB_CW_EVENT_MASK, &mask);
}

XTestClient::~XTestClient()
{
	if (fConnection)
		xcb_disconnect(fConnection);
}

xcb_atom_t XTestClient::Atom(const char* name)
{
	// The 0 asks the server to create the atom if it does not exist yet, so XCB_NONE results only
	// when no reply came.
	Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
	        fConnection, xcb_intern_atom(fConnection, 0, strlen(name), name), nullptr));
	return reply ? reply->atom : XCB_NONE;
}

xcb_window_t XTestClient::MakeDock(int x, int y, int width, int height,
                                   const std::vector<uint32_t>& strut)
{
	xcb_window_t window = xcb_generate_id(fConnection);
	uint32_t background = 0x303030;
	xcb_create_window(fConnection, XCB_COPY_FROM_PARENT, window, fRoot, x, y, width, height, 0,
	                  XCB_WINDOW_CLASS_INPUT_OUTPUT, fVisual, XCB_CW_BACK_PIXEL, &background);
	xcb_atom_t dock = Atom("_NET_WM_WINDOW_TYPE_DOCK");
	xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, window, Atom("_NET_WM_WINDOW_TYPE"),
	                    XCB_ATOM_ATOM, 32, 1, &dock);
	// An empty strut leaves the property off altogether. A shorter list than four is padded with
	// zeros, and extra values are ignored.
	if (!strut.empty()) {
		uint32_t partial[12] = {};
		for (size_t i = 0; i < 4 && i < strut.size(); i++)
			partial[i] = strut[i];
		// The start and end of each reserved band.
		partial[4] = partial[5] = y;
		partial[6] = partial[7] = y + height - 1;
		// Slots 8 and 9 bound the top band, 10 and 11 the bottom one, with both ends inclusive: x
		// 100 and width 200 give 100 to 299.
		partial[8] = partial[10] = x;
		partial[9] = partial[11] = x + width - 1;
		xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, window,
		                    Atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12, partial);
	}
	xcb_map_window(fConnection, window);
	RoundTrip();
	return window;
}

bool XTestClient::SetMonitor(int x, int y, int width, int height)
{
	// xrandr, as a person does it: libxcb's own SetMonitor request is sent
	// with a wrong length and the server drops the connection.
	const std::string geometry = std::to_string(width) + "/" + std::to_string(width / 4) + "x" +
	                             std::to_string(height) + "/" + std::to_string(height / 4) + "+" +
	                             std::to_string(x) + "+" + std::to_string(y);
	pid_t pid = fork();
	if (pid < 0)
		return false;
	if (pid == 0) {
		setenv("DISPLAY", fDisplay.c_str(), 1);
		execlp("xrandr", "xrandr", "--setmonitor", "kit-test-monitor", geometry.c_str(), "screen",
		       static_cast<char*>(nullptr));
		_exit(127);
	}
	int status = 0;
	// Exit code 127 from a failed exec lands here too, so a missing xrandr gives false just as a
	// rejected geometry does.
	if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
		return false;
	RoundTrip();
	return true;
}

void XTestClient::MoveWindow(xcb_window_t window, int x, int y, int width, int height)
{
	// The server matches values to mask bits from the lowest up, so the order must stay x, y,
	// width, height. Negative coordinates survive the cast, as the server reads them back as
	// signed.
	uint32_t values[] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y),
	                     static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
	xcb_configure_window(fConnection, window,
	                     XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
	                             XCB_CONFIG_WINDOW_HEIGHT,
	                     values);
	RoundTrip();
}

void XTestClient::DestroyWindow(xcb_window_t window)
{
	xcb_destroy_window(fConnection, window);
	RoundTrip();
}

xcb_window_t XTestClient::MakePlainWindow(int x, int y, int width, int height)
{
	xcb_window_t window = xcb_generate_id(fConnection);
	// Values follow the order of the mask bits: background pixel, then override-redirect. Setting
	// the latter keeps a window manager from moving, framing or delaying the window.
	uint32_t values[] = {0x0000ff, 1};
	xcb_create_window(fConnection, XCB_COPY_FROM_PARENT, window, fRoot, x, y, width, height, 0,
	                  XCB_WINDOW_CLASS_INPUT_OUTPUT, fVisual,
	                  XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
	xcb_map_window(fConnection, window);
	RoundTrip();
	return window;
}

void XTestClient::SetWorkspaces(uint32_t count, uint32_t current)
{
	xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, fRoot, Atom("_NET_NUMBER_OF_DESKTOPS"),
	                    XCB_ATOM_CARDINAL, 32, 1, &count);
	xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, fRoot, Atom("_NET_CURRENT_DESKTOP"),
	                    XCB_ATOM_CARDINAL, 32, 1, &current);
	RoundTrip();
}

xcb_window_t XTestClient::FindWindow(const std::string& title)
{
	Reply<xcb_query_tree_reply_t> tree(
	        xcb_query_tree_reply(fConnection, xcb_query_tree(fConnection, fRoot), nullptr));
	if (!tree)
		return XCB_NONE;
	xcb_window_t* children = xcb_query_tree_children(tree.get());
	int count = xcb_query_tree_children_length(tree.get());
	// Children come in stacking order from the bottom, so among equal titles the lowest window
	// wins. The length 256 counts 4-byte units, so up to 1024 bytes are read. A name of a type
	// other than STRING comes back empty.
	for (int i = 0; i < count; i++) {
		Reply<xcb_get_property_reply_t> name(
		        xcb_get_property_reply(fConnection,
		                               xcb_get_property(fConnection, 0, children[i],
		                                                XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 256),
		                               nullptr));
		// A window can vanish between the tree query and this one; it is skipped and the search
		// goes on.
		if (!name)
			continue;
		std::string text(static_cast<const char*>(xcb_get_property_value(name.get())),
		                 xcb_get_property_value_length(name.get()));
		if (text == title)
			return children[i];
	}
	return XCB_NONE;
}

xcb_window_t XTestClient::WaitForViewable(const std::string& title)
{
	xcb_window_t found = XCB_NONE;
	WaitUntil([&] {
		found = FindWindow(title);
		return found != XCB_NONE && Geometry(found).viewable;
	});
	// Asks once more instead of using WaitUntil's result, since found may hold a window that
	// exists but was never mapped, or one that has gone since.
	return found != XCB_NONE && Geometry(found).viewable ? found : XCB_NONE;
}

bool XTestClient::WaitUntil(const std::function<bool()>& condition)
{
	// Steady clock, so a change of the system time cannot stretch or cut the wait.
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	for (;;) {
		if (condition())
			return true;
		// Events that arrived while the condition asked the server are
		// queued already; only when none is there wait on the socket.
		bool any = false;
		while (xcb_generic_event_t* event = xcb_poll_for_event(fConnection)) {
			free(event);
			any = true;
		}
		if (any)
			continue;
		auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
		                    deadline - std::chrono::steady_clock::now())
		                    .count();
		// The condition gets a last try at the limit, which catches a change that raised no event
		// for this client.
		if (left <= 0)
			return condition();
		pollfd p{xcb_get_file_descriptor(fConnection), POLLIN, 0};
		if (poll(&p, 1, static_cast<int>(left)) <= 0)
			return condition();
	}
}

WindowGeometry XTestClient::Geometry(xcb_window_t window)
{
	WindowGeometry result;
	Reply<xcb_get_geometry_reply_t> geometry(
	        xcb_get_geometry_reply(fConnection, xcb_get_geometry(fConnection, window), nullptr));
	Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
	        fConnection, xcb_get_window_attributes(fConnection, window), nullptr));
	// A window's own x and y are relative to its parent, so its corner (0, 0) is translated to the
	// root instead. If any of the three replies is missing, for instance because the window is
	// gone, the default result with viewable false is returned.
	Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
	        fConnection, xcb_translate_coordinates(fConnection, window, fRoot, 0, 0), nullptr));
	if (!geometry || !attributes || !origin)
		return result;
	result.x = origin->dst_x;
	result.y = origin->dst_y;
	result.width = geometry->width;
	result.height = geometry->height;
	result.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
	result.overrideRedirect = attributes->override_redirect;
	return result;
}

std::vector<uint32_t> XTestClient::Cardinals(xcb_window_t window, const char* property,
                                             xcb_atom_t type)
{
	std::vector<uint32_t> values;
	Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
	        fConnection, xcb_get_property(fConnection, 0, window, Atom(property), type, 0, 64),
	        nullptr));
	// A missing property has format 0 and ends here. One of another type arrives without data and
	// also gives an empty list.
	if (!reply || reply->format != 32)
		return values;
	auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
	// The value length is in bytes: 48 bytes make 12 values. At most 64 are fetched.
	values.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
	return values;
}

int XTestClient::InputHint(xcb_window_t window)
{
	std::vector<uint32_t> hints = Cardinals(window, "WM_HINTS", XCB_ATOM_WM_HINTS);
	// The first word holds the flags, whose bit 0 says that the input field in the second word is
	// valid: {1, 0} gives 0, {2, 1} gives -1.
	if (hints.size() < 2 || !(hints[0] & 1))
		return -1;
	return static_cast<int>(hints[1]);
}

xcb_window_t XTestClient::InputFocus()
{
	Reply<xcb_get_input_focus_reply_t> focus(
	        xcb_get_input_focus_reply(fConnection, xcb_get_input_focus(fConnection), nullptr));
	// The protocol also allows the special values None (0) and PointerRoot (1) here, so the result
	// need not be a real window.
	return focus ? focus->focus : XCB_NONE;
}

void XTestClient::Click(int x, int y, const std::vector<uint8_t>& buttons)
{
	// Detail 0 makes the motion absolute. It goes first because button events act wherever the
	// pointer is; buttons {1, 3} then press 1, 3 and release 3, 1.
	xcb_test_fake_input(fConnection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, fRoot, x, y, 0);
	for (uint8_t button : buttons)
		xcb_test_fake_input(fConnection, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
		                    0);
	for (auto it = buttons.rbegin(); it != buttons.rend(); ++it)
		xcb_test_fake_input(fConnection, XCB_BUTTON_RELEASE, *it, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
		                    0);
	RoundTrip();
}

void XTestClient::PressKey(uint32_t keysym)
{
	xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(fConnection);
	xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
	// The list of codes ends with XCB_NO_SYMBOL, and the first is used. A keysym on no key sends
	// nothing. No modifier is held; PressKeys serves for combinations.
	if (codes && codes[0] != XCB_NO_SYMBOL) {
		xcb_test_fake_input(fConnection, XCB_KEY_PRESS, codes[0], XCB_CURRENT_TIME, XCB_NONE, 0, 0,
		                    0);
		xcb_test_fake_input(fConnection, XCB_KEY_RELEASE, codes[0], XCB_CURRENT_TIME, XCB_NONE, 0,
		                    0, 0);
	}
	free(codes);
	xcb_key_symbols_free(symbols);
	RoundTrip();
}

void XTestClient::PressKeys(const std::vector<uint8_t>& keycodes)
{
	for (uint8_t code : keycodes)
		xcb_test_fake_input(fConnection, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
	for (auto it = keycodes.rbegin(); it != keycodes.rend(); ++it)
		xcb_test_fake_input(fConnection, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
		                    0);
	// The server has taken the key events by now, but the client that receives them may not have
	// handled them yet.
	RoundTrip();
}

void XTestClient::RequestClose(xcb_window_t window)
{
	xcb_client_message_event_t event{};
	event.response_type = XCB_CLIENT_MESSAGE;
	event.format = 32;
	event.window = window;
	event.type = Atom("WM_PROTOCOLS");
	event.data.data32[0] = Atom("WM_DELETE_WINDOW");
	event.data.data32[1] = XCB_CURRENT_TIME;
	// With an empty event mask the server delivers the message to the client that created the
	// window, whatever events that client selected.
	xcb_send_event(fConnection, 0, window, XCB_EVENT_MASK_NO_EVENT,
	               reinterpret_cast<const char*>(&event));
	RoundTrip();
}

std::vector<uint32_t> XTestClient::Pixels(int x, int y, int width, int height)
{
	std::vector<uint32_t> pixels;
	Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
	        fConnection,
	        xcb_get_image(fConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, fRoot, x, y, width, height, ~0u),
	        nullptr));
	if (!image)
		return pixels;
	auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image.get()));
	size_t count = static_cast<size_t>(width) * height;
	// Each pixel must take 4 bytes, so a 10 x 10 area needs 400. Shorter data gives an empty
	// result instead of a read past the reply, as does an area reaching outside the root, which
	// the server refuses.
	if (static_cast<size_t>(xcb_get_image_data_length(image.get())) < count * 4)
		return pixels;
	pixels.assign(data, data + count);
	// The top byte is unused at depth 24 and its content is not defined, so it is cleared to make
	// pixels comparable.
	for (uint32_t& pixel : pixels)
		pixel &= 0x00ffffff;
	return pixels;
}

void XTestClient::RoundTrip()
{
	// Any request with a reply would do, and this one is small. Waiting for it flushes the buffer,
	// and since the server handles a client's requests in order, the reply proves that the earlier
	// ones were processed.
	free(xcb_get_input_focus_reply(fConnection, xcb_get_input_focus(fConnection), nullptr));
}

} // namespace kit::test
