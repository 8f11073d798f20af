// BDeskbar: KIT_DESKBAR, then the display's panel, then a default.
#include "Deskbar.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DisplayBackend.h"

namespace kit {

namespace {

// One spelling KIT_DESKBAR accepts, paired with its location; DeskbarFromEnvironment compares the
// text before the colon with it, case included.
struct LocationName {
	const char* name;
	deskbar_location location;
};

const LocationName kLocationNames[] = {
        {"top", B_DESKBAR_TOP},
        {"bottom", B_DESKBAR_BOTTOM},
        {"left-top", B_DESKBAR_LEFT_TOP},
        {"right-top", B_DESKBAR_RIGHT_TOP},
        {"left-bottom", B_DESKBAR_LEFT_BOTTOM},
        {"right-bottom", B_DESKBAR_RIGHT_BOTTOM},
};

void ReportMalformed(const char* value)
{
	// One flag for the whole process: exchange returns the old value, so a single thread prints,
	// and a different bad value later stays silent.
	static std::atomic<bool> reported{false};
	if (!reported.exchange(true)) {
		fprintf(stderr,
		        "KIT_DESKBAR=\"%s\" is not understood: expected LOCATION or "
		        "LOCATION:LEFT,TOP,RIGHT,BOTTOM with LOCATION one of top, bottom, left-top, "
		        "right-top, left-bottom, right-bottom; it is ignored\n",
		        value);
	}
}

} // namespace

BRect DefaultDeskbarFrame(deskbar_location location, BRect screen)
{
	// Frames include both edges, hence the ones added and subtracted: on a screen of (0, 0, 1279,
	// 799) the top bar ends at row 23, the bottom bar starts at row 776 and a right-hand block
	// starts at column 1120.
	const float kBarHeight = 24, kBlockWidth = 160, kBlockHeight = 60;
	switch (location) {
		case B_DESKBAR_TOP:
			return BRect(screen.left, screen.top, screen.right, screen.top + kBarHeight - 1);
		case B_DESKBAR_BOTTOM:
			return BRect(screen.left, screen.bottom - kBarHeight + 1, screen.right, screen.bottom);
		case B_DESKBAR_LEFT_TOP:
			return BRect(screen.left, screen.top, screen.left + kBlockWidth - 1,
			             screen.top + kBlockHeight - 1);
		case B_DESKBAR_LEFT_BOTTOM:
			return BRect(screen.left, screen.bottom - kBlockHeight + 1,
			             screen.left + kBlockWidth - 1, screen.bottom);
		case B_DESKBAR_RIGHT_BOTTOM:
			return BRect(screen.right - kBlockWidth + 1, screen.bottom - kBlockHeight + 1,
			             screen.right, screen.bottom);
		case B_DESKBAR_RIGHT_TOP:
		// A value outside the enum shares the right-top block, so every call returns a frame.
		default:
			return BRect(screen.right - kBlockWidth + 1, screen.top, screen.right,
			             screen.top + kBlockHeight - 1);
	}
}

bool DeskbarInEnvironment()
{
	const char* value = getenv("KIT_DESKBAR");
	return value && *value;
}

// Writes frame and location only when it returns true, so a caller can go on to ask the display
// after a failure.
bool DeskbarFromEnvironment(BRect screen, BRect* frame, deskbar_location* location)
{
	const char* value = getenv("KIT_DESKBAR");
	if (!value || !*value)
		return false;
	const char* colon = strchr(value, ':');
	size_t nameLength = colon ? static_cast<size_t>(colon - value) : strlen(value);
	const LocationName* found = nullptr;
	for (const LocationName& entry : kLocationNames) {
		// The lengths must agree first: strncmp alone would take "left" for "left-top", as it
		// compares just the typed characters.
		if (strlen(entry.name) == nameLength && strncmp(entry.name, value, nameLength) == 0)
			found = &entry;
	}
	if (!found) {
		ReportMalformed(value);
		return false;
	}
	BRect result = DefaultDeskbarFrame(found->location, screen);
	if (colon) {
		float l, t, r, b;
		char extra;
		// The trailing %c catches leftovers: "0,0,99,23" converts four items, "0,0,99,23x" five,
		// and is refused. The negated comparisons also refuse NaN, which %f can read; equal edges
		// pass.
		if (sscanf(colon + 1, "%f,%f,%f,%f%c", &l, &t, &r, &b, &extra) != 4 || !(l <= r) ||
		    !(t <= b)) {
			ReportMalformed(value);
			return false;
		}
		// The given frame replaces the default one as it is, without being clipped to the screen.
		result.Set(l, t, r, b);
	}
	*frame = result;
	*location = found->location;
	return true;
}

namespace {

void Resolve(BRect* frame, deskbar_location* location)
{
	DisplayBackend& display = Display();
	BRect screen;
	status_t status;
	// A malformed value falls through to GetDeskbar, so the display's own panel is used; the
	// screen is already known there.
	if (DeskbarInEnvironment()) {
		screen = display.ScreenFrame();
		if (DeskbarFromEnvironment(screen, frame, location))
			return;
		status = display.GetDeskbar(frame, location);
	} else {
		// The usual case, asked on every re-stack: one question.
		status = display.GetScreenAndDeskbar(&screen, frame, location);
	}
	// Any status but B_OK ends in the fallback below, which reads screen; GetScreenAndDeskbar must
	// therefore fill it even when it finds no panel.
	if (status == B_OK)
		return;
	// No panel: a point in the top right corner of the screen.
	frame->Set(screen.right, screen.top, screen.right, screen.top);
	*location = B_DESKBAR_RIGHT_TOP;
}

} // namespace

} // namespace kit

BDeskbar::BDeskbar()
{
}

BDeskbar::~BDeskbar()
{
}

BRect BDeskbar::Frame() const
{
	BRect frame;
	deskbar_location location;
	// Resolved separately from Location(), so a panel that moves between the two calls can give a
	// frame and a location that don't match.
	kit::Resolve(&frame, &location);
	return frame;
}

deskbar_location BDeskbar::Location(bool* isExpanded) const
{
	if (isExpanded)
		*isExpanded = true;
	BRect frame;
	deskbar_location location;
	kit::Resolve(&frame, &location);
	return location;
}
