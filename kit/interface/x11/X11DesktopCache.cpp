#include "X11DesktopCache.h"

namespace kit {

// The generation is read before X is asked: a change that arrives while the
// answer is on its way leaves the cache stale for the next question.

BRect X11DesktopCache::PrimaryMonitor(const std::function<BRect()>& read)
{
	std::lock_guard lock(fLock);
	const uint64_t now = fGeneration.load(std::memory_order_acquire);
	if (fMonitorGeneration != now) {
		fMonitor = read();
		fMonitorGeneration = now;
	}
	return fMonitor;
}

BRect X11DesktopCache::WorkArea(const std::function<BRect()>& read)
{
	std::lock_guard lock(fLock);
	const uint64_t now = fGeneration.load(std::memory_order_acquire);
	if (fWorkAreaGeneration != now) {
		fWorkArea = read();
		fWorkAreaGeneration = now;
	}
	return fWorkArea;
}

status_t X11DesktopCache::Deskbar(BRect* frame, deskbar_location* location,
                                  const std::function<status_t(BRect*, deskbar_location*)>& read)
{
	std::lock_guard lock(fLock);
	const uint64_t now = fGeneration.load(std::memory_order_acquire);
	if (fDeskbarGeneration != now) {
		fDeskbarStatus = read(&fDeskbarFrame, &fDeskbarLocation);
		fDeskbarGeneration = now;
	}
	if (fDeskbarStatus == B_OK) {
		*frame = fDeskbarFrame;
		*location = fDeskbarLocation;
	}
	return fDeskbarStatus;
}

} // namespace kit
