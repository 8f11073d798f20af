// BDeskbar::WorkArea: KIT_DESKBAR's panel on the primary monitor, else what
// the display tells.
#include "Deskbar.h"

#include <algorithm>

#include "DisplayBackend.h"

namespace kit {

BRect WorkAreaBeside(BRect screen, BRect frame, deskbar_location location)
{
	BRect area = screen;
	if (location == B_DESKBAR_TOP)
		area.top = std::max(area.top, frame.bottom + 1);
	else if (location == B_DESKBAR_BOTTOM)
		area.bottom = std::min(area.bottom, frame.top - 1);
	// A panel that covers the whole screen leaves no room: the screen is
	// the answer then, as if the panel reserved nothing.
	return area.IsValid() ? area : screen;
}

} // namespace kit

BRect BDeskbar::WorkArea() const
{
	kit::DisplayBackend& display = kit::Display();
	if (kit::DeskbarInEnvironment()) {
		BRect screen = display.ScreenFrame();
		BRect frame;
		deskbar_location location;
		if (kit::DeskbarFromEnvironment(screen, &frame, &location))
			return kit::WorkAreaBeside(screen, frame, location);
	}
	return display.WorkArea();
}
