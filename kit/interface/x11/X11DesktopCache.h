// X11DesktopCache: what the x11 display knows of the desktop around the
// kit's windows (the primary monitor, the desktop panel's frame and edge,
// the work area),
// read from the X server once and then kept until X says it changed. The
// event thread marks it stale on every event that can change it: the
// root's work area, client list and workspace properties, a window other
// than ours mapped, unmapped, moved or destroyed, a dock's strut property,
// the root's size and RandR's screen changes. A window that re-stacks on
// every notice then asks the X server nothing.
//
// Ownership: one per X11Connection. Threads: any; Invalidate from the event
// thread, the getters from the kit's threads (they read X under their own
// lock when stale).
#pragma once

#include <atomic>
#include <functional>
#include <mutex>

#include "Deskbar.h"
#include "Rect.h"

namespace kit {

class X11DesktopCache {
public:
	// Something of the desktop changed: the next question reads X again.
	void Invalidate() { fGeneration.fetch_add(1, std::memory_order_acq_rel); }

	// The primary monitor, from `read` when stale.
	BRect PrimaryMonitor(const std::function<BRect()>& read);
	// The work area on the primary monitor, from `read` when stale.
	BRect WorkArea(const std::function<BRect()>& read);
	// The panel's frame and location (B_ENTRY_NOT_FOUND: none), from `read`
	// when stale.
	status_t Deskbar(BRect* frame, deskbar_location* location,
	                 const std::function<status_t(BRect*, deskbar_location*)>& read);

private:
	std::atomic<uint64_t> fGeneration{1};
	std::mutex fLock; // guards the fields below
	uint64_t fMonitorGeneration = 0;
	BRect fMonitor;
	uint64_t fWorkAreaGeneration = 0;
	BRect fWorkArea;
	uint64_t fDeskbarGeneration = 0;
	status_t fDeskbarStatus = B_ENTRY_NOT_FOUND;
	BRect fDeskbarFrame;
	deskbar_location fDeskbarLocation = B_DESKBAR_RIGHT_TOP;
};

} // namespace kit
