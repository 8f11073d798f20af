/*
 * Keeps one atomic pointer to the process's clock, where null stands for the monotonic system
 * clock. SetClock swaps the pointer and a ManualClock moves its own time; both then go through
 * NotifyClockChanged, first to the ports and then to the runner timer. The new time is stored
 * before that call, so whoever is notified reads the new value.
 */
#include "Clock.h"

#include <time.h>

#include <atomic>

#include "Port.h"
#include "Registry.h"
#include "RunnerTimer.h"

namespace kit {

namespace {

bigtime_t MonotonicNow()
{
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	// Nanoseconds are cut, not rounded: 2 s and 3,500 ns give 2,000,003.
	return bigtime_t(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

class SystemClock : public Clock {
public:
	bigtime_t Now() const override { return MonotonicNow(); }
};

// Never destroyed: looper and timer threads may still read the clock while
// the process runs its static destructors at exit.
SystemClock& TheSystemClock()
{
	static SystemClock* clock = new SystemClock;
	return *clock;
}

std::atomic<Clock*> gClock{nullptr}; // null: the system clock

} // namespace

Clock& CurrentClock()
{
	Clock* clock = gClock.load(std::memory_order_acquire);
	return clock ? *clock : TheSystemClock();
}

bool IsSystemClock()
{
	return gClock.load(std::memory_order_acquire) == nullptr;
}

void SetClock(Clock* clock)
{
	// Passing the system clock itself also stores null, so IsSystemClock stays true.
	gClock.store(clock == &TheSystemClock() ? nullptr : clock, std::memory_order_release);
	NotifyClockChanged();
}

void NotifyClockChanged()
{
	Port::NotifyAllPorts();
	RunnerTimer::ClockChanged();
}

ManualClock::ManualClock(bigtime_t start) : fNow(start)
{
}

bigtime_t ManualClock::Now() const
{
	return fNow.load(std::memory_order_acquire);
}

void ManualClock::Advance(bigtime_t microseconds)
{
	fNow.fetch_add(microseconds, std::memory_order_acq_rel);
	// A clock that is not installed moves silently: nobody is waiting by it.
	if (&CurrentClock() == this)
		NotifyClockChanged();
}

void ManualClock::Set(bigtime_t now)
{
	fNow.store(now, std::memory_order_release);
	if (&CurrentClock() == this)
		NotifyClockChanged();
}

} // namespace kit

bigtime_t system_time()
{
	kit::Clock* clock = kit::gClock.load(std::memory_order_acquire);
	return clock ? clock->Now() : kit::MonotonicNow();
}
