// The kit's one clock. Everything that waits for time to pass (message
// runners, send and reply time-outs measured by the kit) reads it through
// system_time() and sleeps through WaitUntil, so that a test can replace it
// with a ManualClock and move time forward in microseconds.
//
// Threads: Now() and Advance() may be called from any thread.
#pragma once

#include <atomic>
#include <functional>

#include "SupportDefs.h"

namespace kit {

class Clock {
public:
	virtual ~Clock() = default;
	// Microseconds since an arbitrary start.
	virtual bigtime_t Now() const = 0;
};

// The process's current clock: the monotonic system clock unless a test
// installed another one.
Clock& CurrentClock();

// Installs `clock` as the process's clock (nullptr restores the system
// clock). Timers already waiting re-read the new clock at once.
void SetClock(Clock* clock);

// A clock that only moves when told. Advance() and Set() return after every
// message runner that became due has posted its message, so a test can
// advance time and then wait for the resulting message deterministically.
class ManualClock : public Clock {
public:
	explicit ManualClock(bigtime_t start = 1'000'000);
	bigtime_t Now() const override;
	void Advance(bigtime_t microseconds);
	void Set(bigtime_t now);

private:
	std::atomic<bigtime_t> fNow;
};

// Installs a ManualClock for a scope (RAII).
class ScopedManualClock {
public:
	explicit ScopedManualClock(bigtime_t start = 1'000'000) : fClock(start) { SetClock(&fClock); }
	~ScopedManualClock() { SetClock(nullptr); }
	ManualClock& operator*() { return fClock; }
	ManualClock* operator->() { return &fClock; }

private:
	ManualClock fClock;
};

// Called by clocks when time jumps, so that the timer thread re-examines its
// deadlines. Returns after due timers have fired. Internal to the kit.
void NotifyClockChanged();

}  // namespace kit
