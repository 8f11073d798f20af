// kit::RunnerTimer: the one timer thread of the process, which serves every
// BMessageRunner. Each runner is an entry with its target, its message, its
// interval, the count left and its next time on the kit clock.
//
// Posting never waits: a full target queue takes the message beyond its
// capacity (Port::Mode::Overflow), so one stuck looper cannot hold up the
// other runners. A target past even that allowance refuses the message; the
// runner then stays due, uncounted, and offers it again every few
// milliseconds until it is taken, so a burst of time-outs loses none. When
// the clock changes (a test advances a ManualClock), ClockChanged returns
// after every runner that became due has been offered its post once.
//
// Threads: every function may be called from any thread except the timer
// thread itself (which runs no user code). Remove returns only when the
// runner will post no more.
#pragma once

#include "Message.h"
#include "Messenger.h"
#include "SupportDefs.h"

namespace kit {

namespace RunnerTimer {
// Returns the runner's token, or a negative error. The first interval counts
// from `since` (a time on the kit clock; kNow: now). A runner already due
// then has been offered its post once when Add returns, as after a clock
// change, so that a test that moved a manual clock meanwhile sees its
// message in the target's queue.
constexpr bigtime_t kNow = -1;
int32 Add(const BMessenger& target, const BMessage& message, bigtime_t interval, int32 count,
          const BMessenger& replyTo, bigtime_t since = kNow);
void Remove(int32 token);
status_t SetInterval(int32 token, bigtime_t interval);
status_t SetCount(int32 token, int32 count);
status_t GetInfo(int32 token, bigtime_t* interval, int32* count);
void ClockChanged();
// Starts the timer thread now rather than with the first runner, for a
// program whose first request should not wait for the thread's creation.
void Start();

// Waking the timer thread for a new runner costs its adder a futex call and
// the kernel's wake of an idle processor, tens of microseconds on a virtual
// machine: in a looper's handling that is followed by a frame (a notice
// made with its time-out), that comes before the frame. After DeferWakes, an
// Add on the calling thread for a runner due at least kDeferredWakeLead
// from now leaves that wake owed by the thread instead. The thread gives it
// before it next waits on a port (every blocking Port read and write calls
// GiveOwedWake: a looper waiting for its next message, a reply, or room), or
// at GiveOwedWakeIfNear once the runner is less than half the lead from due,
// so a busy thread that never waits does not make it late. Only the wake
// waits: the runner is scheduled at once, and a timer woken for any other
// reason sees it. For a looper's own thread (BLooper::Loop calls DeferWakes).
constexpr bigtime_t kDeferredWakeLead = 50'000; // microseconds
void DeferWakes();
void GiveOwedWake();
void GiveOwedWakeIfNear();
} // namespace RunnerTimer

} // namespace kit
