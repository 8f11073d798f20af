/*
 * Filters X events down to those that may alter the screen's geometry (Concerns), then compares
 * the connection's current values with the last ones recorded (Changed).
 */
#include "X11ScreenWatch.h"

#include <xcb/randr.h>

#include "X11Connection.h"

namespace kit {

X11ScreenWatch::X11ScreenWatch(X11Connection& connection)
    : fConnection(connection), fMonitor(connection.PrimaryMonitor()),
      fRootWidth(connection.RootWidth()), fRootHeight(connection.RootHeight())
{
}

bool X11ScreenWatch::Concerns(const xcb_generic_event_t* event) const
{
	const uint8 type = event->response_type & 0x7f;
	if (type == XCB_CONFIGURE_NOTIFY) {
		auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
		// Configure events of the root's children can also be delivered through the root; testing
		// both fields leaves them out.
		return configure->window == fConnection.Root() && configure->event == fConnection.Root();
	}
	const uint8 randr = fConnection.RandrFirstEvent();
	// A zero base means no RandR; without this test, type 0, an X error, would match.
	return randr != 0 &&
	       (type == randr + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == randr + XCB_RANDR_NOTIFY);
}

bool X11ScreenWatch::Changed(BRect* monitor)
{
	const BRect now = fConnection.PrimaryMonitor();
	const int32 width = fConnection.RootWidth(), height = fConnection.RootHeight();
	if (now == fMonitor && width == fRootWidth && height == fRootHeight)
		return false;
	// Recording the new values makes each change reported once.
	fMonitor = now;
	fRootWidth = width;
	fRootHeight = height;
	*monitor = now;
	return true;
}

} // namespace kit
