#include "RunnerTimer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "Clock.h"
#include "Delivery.h"
#include "MessageAccess.h"
#include "Registry.h"

namespace kit::RunnerTimer {

namespace {

struct Runner {
	BMessenger target;
	BMessage message;
	BMessenger replyTo;
	bigtime_t interval;
	int32 count; // -1: without end
	bigtime_t next;
};

struct Timer {
	std::mutex lock;
	std::condition_variable wake;    // runners or the clock changed
	std::condition_variable settled; // a pass finished, or a post ended
	std::map<int32, Runner> runners; // guarded by lock
	// Every runner by its next due time, earliest first, so that a pass and
	// an Add cost O(log n) and not a walk over all runners (a server with
	// thousands of one-shot time-outs); guarded by lock.
	std::set<std::pair<bigtime_t, int32>> schedule;
	int32 nextToken = 1;  // guarded by lock
	uint64 requested = 0; // clock changes asked for; guarded by lock
	uint64 served = 0;    // clock changes served; guarded by lock
	int32 posting = -1;   // token of the runner being posted; guarded by lock
	bool started = false; // guarded by lock

	void Start();
	void Loop();
};

// Leaked on purpose: the thread runs until the process ends.
Timer& TheTimer()
{
	static Timer* timer = new Timer;
	return *timer;
}

void Timer::Start()
{
	if (started)
		return;
	started = true;
	std::thread([this] { Loop(); }).detach();
}

// Whether this thread defers its wakes of the timer thread (DeferWakes), and
// the due time of the earliest runner whose wake it owes (none: infinite).
thread_local bool tDefersWakes = false;
thread_local bigtime_t tOwedWakeDue = B_INFINITE_TIMEOUT;

// How long a runner whose target refused its message waits before it offers
// the message again; real time, since the target drains in real time
// whatever clock the runners follow.
constexpr auto kRefusedRetry = std::chrono::milliseconds(2);

// Whether the target refused the message for now (its queue is past even the
// overflow allowance, its connection is full, or memory ran out): then the
// post did not happen and is tried again. A target that is gone is not
// coming back, so that post counts as done.
bool Refused(status_t status)
{
	return status == B_WOULD_BLOCK || status == B_TIMED_OUT || status == B_NO_MEMORY;
}

status_t Post(const Runner& runner)
{
	try {
		auto copy = std::make_unique<BMessage>(runner.message);
		SetReturnAddress(*copy, runner.message, AddressOf(runner.replyTo));
		Address target = AddressOf(runner.target);
		return SendTo(target, std::move(copy), 0, Port::Mode::Overflow);
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
}

void Timer::Loop()
{
	std::unique_lock guard(lock);
	for (;;) {
		uint64 request = requested;
		bigtime_t now = system_time();
		// Post every due runner, one at a time, outside the lock.
		std::vector<int32> due;
		bool refused = false;
		for (auto it = schedule.begin(); it != schedule.end() && it->first <= now; ++it)
			due.push_back(it->second);
		for (int32 token : due) {
			auto found = runners.find(token);
			if (found == runners.end())
				continue; // removed meanwhile
			Runner& runner = found->second;
			posting = token;
			guard.unlock();
			status_t status = Post(runner);
			guard.lock();
			posting = -1;
			settled.notify_all();
			found = runners.find(token);
			if (found == runners.end())
				continue;
			if (Refused(status)) {
				// Still due: neither its count nor its next time moves.
				refused = true;
				continue;
			}
			Runner& posted = found->second;
			schedule.erase({posted.next, token});
			if (posted.count > 0 && --posted.count == 0) {
				runners.erase(found);
				continue;
			}
			// Missed intervals are not made up: the next post is one
			// interval after the later of its due time and now.
			posted.next += posted.interval;
			if (posted.next <= now)
				posted.next = now + posted.interval;
			schedule.insert({posted.next, token});
		}
		served = request;
		settled.notify_all();

		bigtime_t earliest = schedule.empty() ? B_INFINITE_TIMEOUT : schedule.begin()->first;
		if (requested != request)
			continue;
		if (refused) {
			wake.wait_for(guard, kRefusedRetry);
			continue;
		}
		if (earliest != B_INFINITE_TIMEOUT && earliest <= system_time())
			continue;
		if (earliest == B_INFINITE_TIMEOUT || !IsSystemClock())
			wake.wait(guard);
		else
			wake.wait_for(guard, std::chrono::microseconds(earliest - system_time()));
	}
}

} // namespace

void Start()
{
	Timer& timer = TheTimer();
	std::lock_guard guard(timer.lock);
	timer.Start();
}

int32 Add(const BMessenger& target, const BMessage& message, bigtime_t interval, int32 count,
          const BMessenger& replyTo, bigtime_t since)
{
	if (interval <= 0 || count == 0 || count < -1)
		return B_BAD_VALUE;
	Timer& timer = TheTimer();
	std::unique_lock guard(timer.lock);
	timer.Start();
	int32 token = timer.nextToken++;
	const bigtime_t now = system_time();
	const bigtime_t start = since == kNow || since > now ? now : since;
	const bigtime_t next = start > B_INFINITE_TIMEOUT - interval ? B_INFINITE_TIMEOUT
	                                                             : start + interval;
	timer.runners.emplace(token, Runner{target, message, replyTo, interval, count, next});
	// The timer thread needs waking only when this runner is due first.
	const bool first = timer.schedule.empty() || next < timer.schedule.begin()->first;
	timer.schedule.insert({next, token});
	if (next <= now) {
		// Due already (the clock moved on since `since`): offered its post
		// before Add returns, as a clock change would have done.
		uint64 request = ++timer.requested;
		timer.wake.notify_all();
		timer.settled.wait(guard, [&] { return timer.served >= request; });
	} else if (first) {
		if (tDefersWakes && next - now >= kDeferredWakeLead)
			tOwedWakeDue = std::min(tOwedWakeDue, next);
		else
			timer.wake.notify_all();
	}
	return token;
}

void DeferWakes()
{
	tDefersWakes = true;
}

void GiveOwedWake()
{
	if (tOwedWakeDue == B_INFINITE_TIMEOUT)
		return;
	tOwedWakeDue = B_INFINITE_TIMEOUT;
	// Without the lock: the runner went into the schedule under it, so the
	// timer thread either saw it before it slept or is asleep now and wakes.
	TheTimer().wake.notify_all();
}

void GiveOwedWakeIfNear()
{
	if (tOwedWakeDue != B_INFINITE_TIMEOUT &&
	    system_time() >= tOwedWakeDue - kDeferredWakeLead / 2)
		GiveOwedWake();
}

void Remove(int32 token)
{
	Timer& timer = TheTimer();
	std::unique_lock guard(timer.lock);
	// A post in progress for this runner finishes before we return.
	timer.settled.wait(guard, [&] { return timer.posting != token; });
	auto found = timer.runners.find(token);
	if (found != timer.runners.end()) {
		timer.schedule.erase({found->second.next, token});
		timer.runners.erase(found);
	}
	timer.wake.notify_all();
}

status_t SetInterval(int32 token, bigtime_t interval)
{
	if (interval <= 0)
		return B_BAD_VALUE;
	Timer& timer = TheTimer();
	std::lock_guard guard(timer.lock);
	auto found = timer.runners.find(token);
	if (found == timer.runners.end())
		return B_BAD_VALUE;
	found->second.interval = interval;
	timer.schedule.erase({found->second.next, token});
	found->second.next = system_time() + interval;
	timer.schedule.insert({found->second.next, token});
	timer.wake.notify_all();
	return B_OK;
}

status_t SetCount(int32 token, int32 count)
{
	Timer& timer = TheTimer();
	std::unique_lock guard(timer.lock);
	timer.settled.wait(guard, [&] { return timer.posting != token; });
	auto found = timer.runners.find(token);
	if (found == timer.runners.end())
		return B_BAD_VALUE;
	if (count == 0) {
		timer.schedule.erase({found->second.next, token});
		timer.runners.erase(found);
		return B_OK;
	}
	found->second.count = count < 0 ? -1 : count;
	timer.wake.notify_all();
	return B_OK;
}

status_t GetInfo(int32 token, bigtime_t* interval, int32* count)
{
	Timer& timer = TheTimer();
	std::lock_guard guard(timer.lock);
	auto found = timer.runners.find(token);
	if (found == timer.runners.end())
		return B_BAD_VALUE;
	if (interval)
		*interval = found->second.interval;
	if (count)
		*count = found->second.count;
	return B_OK;
}

void ClockChanged()
{
	Timer& timer = TheTimer();
	std::unique_lock guard(timer.lock);
	if (!timer.started)
		return;
	uint64 request = ++timer.requested;
	timer.wake.notify_all();
	timer.settled.wait(guard, [&] { return timer.served >= request; });
}

} // namespace kit::RunnerTimer
