// BMessageRunner on the manual clock: intervals, counts, deletion, and a
// full target queue that must not stall the timer. On the system clock: a
// runner made in a looper's handling, whose wake of the timer thread the
// looper gives later.
#include <gtest/gtest.h>

#include <Clock.h>
#include <Looper.h>
#include <MessageRunner.h>
#include <Messenger.h>

#include <atomic>
#include <memory>
#include <vector>

#include "Port.h"
#include "Recorder.h"
#include "RunnerTimer.h"
#include "TestEnvironment.h"

using kit::test::Event;
using kit::test::RecordingLooper;

namespace {

class Runner : public testing::Test {
protected:
	void SetUp() override
	{
		looper = new RecordingLooper("target");
		looper->Run();
	}
	void TearDown() override
	{
		looper->Lock();
		looper->Quit();
	}

	// Advance returns once due runners have posted; the looper may still be
	// handling, so wait for the count, then check that no more came.
	void AdvanceAndExpect(bigtime_t by, size_t total)
	{
		clock->Advance(by);
		ASSERT_TRUE(looper->WaitFor(total));
		EXPECT_EQ(looper->Messages().size(), total);
	}

	// A looper with room for `capacity` messages, blocked in its handler
	// of the first message until `release` is signalled; NULL if it never
	// got there.
	static RecordingLooper* StartBlocked(Event& release,
	                                     int32 capacity = B_LOOPER_PORT_DEFAULT_CAPACITY)
	{
		auto inHandler = std::make_shared<Event>();
		auto* stuck = new RecordingLooper("stuck", capacity);
		stuck->SetHook([inHandler, &release](BMessage* message) {
			if (message->what == 'hold') {
				inHandler->Signal();
				release.Wait();
			}
			return false;
		});
		stuck->Run();
		stuck->PostMessage('hold');
		return inHandler->Wait() ? stuck : nullptr;
	}

	kit::ScopedManualClock clock;
	RecordingLooper* looper = nullptr;
};

} // namespace

TEST_F(Runner, PostsAfterEachIntervalCountTimes)
{
	BMessage tick('tick');
	BMessageRunner runner(BMessenger(looper), &tick, 1'000'000, 3);
	ASSERT_EQ(runner.InitCheck(), B_OK);
	AdvanceAndExpect(999'999, 0);
	AdvanceAndExpect(1, 1);
	AdvanceAndExpect(1'000'000, 2);
	AdvanceAndExpect(1'000'000, 3);
	AdvanceAndExpect(5'000'000, 3); // the count is used up
	EXPECT_EQ(looper->Messages()[0].what, uint32('tick'));
	EXPECT_EQ(runner.GetInfo(NULL, NULL), B_BAD_VALUE);
}

TEST_F(Runner, MissedIntervalsAreNotMadeUp)
{
	BMessage tick('tick');
	BMessageRunner runner(BMessenger(looper), tick, 1000, -1);
	AdvanceAndExpect(10'000, 1);
	AdvanceAndExpect(1000, 2);
	bigtime_t interval;
	int32 count;
	ASSERT_EQ(runner.GetInfo(&interval, &count), B_OK);
	EXPECT_EQ(interval, 1000);
	EXPECT_EQ(count, -1);
}

TEST_F(Runner, DeletingStopsIt)
{
	BMessage tick('tick');
	auto runner = std::make_unique<BMessageRunner>(BMessenger(looper), &tick, 1000);
	AdvanceAndExpect(1000, 1);
	runner.reset();
	AdvanceAndExpect(10'000, 1);
}

TEST_F(Runner, SetIntervalAndCount)
{
	BMessage tick('tick');
	BMessageRunner runner(BMessenger(looper), &tick, 1000);
	ASSERT_EQ(runner.SetInterval(5000), B_OK);
	AdvanceAndExpect(4999, 0);
	AdvanceAndExpect(1, 1);
	ASSERT_EQ(runner.SetCount(1), B_OK);
	AdvanceAndExpect(5000, 2);
	AdvanceAndExpect(5000, 2);
	EXPECT_EQ(runner.SetInterval(0), B_BAD_VALUE);
}

TEST_F(Runner, InvalidArgumentsAreRefused)
{
	BMessage tick('tick');
	EXPECT_EQ(BMessageRunner(BMessenger(looper), &tick, 0).InitCheck(), B_BAD_VALUE);
	EXPECT_EQ(BMessageRunner(BMessenger(looper), &tick, 1000, 0).InitCheck(), B_BAD_VALUE);
	EXPECT_EQ(BMessageRunner(BMessenger(looper), NULL, 1000).InitCheck(), B_BAD_VALUE);
}

TEST_F(Runner, AFullTargetDoesNotStallTheTimer)
{
	// A looper with room for one message, blocked in its handler.
	Event release;
	RecordingLooper* stuck = StartBlocked(release, 1);
	ASSERT_TRUE(stuck);
	stuck->PostMessage('fill');

	BMessage tick('tick');
	BMessageRunner toStuck(BMessenger(stuck), &tick, 1000);
	BMessageRunner toLooper(BMessenger(looper), &tick, 1000);
	AdvanceAndExpect(1000, 1);
	AdvanceAndExpect(1000, 2); // the other runner goes on posting
	release.Signal();
	ASSERT_TRUE(stuck->WaitFor(4)); // hold, fill and the two ticks
	stuck->Lock();
	stuck->Quit();
}

TEST_F(Runner, ABurstPastTheOverflowAllowanceLosesNoPost)
{
	// More one-shot runners fall due at once than a blocked looper's queue
	// takes even beyond its capacity: the ones refused wait for room.
	Event release;
	RecordingLooper* stuck = StartBlocked(release, 1);
	ASSERT_TRUE(stuck);

	const size_t burst = 1 + kit::Port::kOverflowAllowance + 500;
	BMessage tick('tick');
	std::vector<std::unique_ptr<BMessageRunner>> runners;
	for (size_t i = 0; i < burst; i++)
		runners.push_back(std::make_unique<BMessageRunner>(BMessenger(stuck), &tick, 1000, 1));
	clock->Advance(1000);
	release.Signal();
	ASSERT_TRUE(stuck->WaitFor(1 + burst));
	for (auto& runner : runners)
		EXPECT_EQ(runner->GetInfo(NULL, NULL), B_BAD_VALUE); // each one used up
	stuck->Lock();
	stuck->Quit();
}

TEST_F(Runner, ReplyToIsTheReturnAddress)
{
	auto* replies = new RecordingLooper("replies");
	replies->Run();
	looper->SetHook([](BMessage* message) {
		message->SendReply('pong');
		return false;
	});
	BMessage ping('ping');
	BMessageRunner runner(BMessenger(looper), &ping, 1000, 1, BMessenger(replies));
	clock->Advance(1000);
	ASSERT_TRUE(replies->WaitFor(1));
	EXPECT_EQ(replies->Messages()[0].what, uint32('pong'));
	replies->Lock();
	replies->Quit();
}

TEST_F(Runner, TheFirstIntervalCountsFromAGivenStart)
{
	BMessage tick('tick');
	BMessageRunner runner(BMessenger(looper), tick, 1000, 2, system_time() - 400);
	ASSERT_EQ(runner.InitCheck(), B_OK);
	AdvanceAndExpect(599, 0);
	AdvanceAndExpect(1, 1);
	AdvanceAndExpect(1000, 2); // later intervals follow the first
	// A start still to come counts as now.
	BMessageRunner later(BMessenger(looper), tick, 1000, 1, system_time() + 5000);
	AdvanceAndExpect(1000, 3);
}

TEST_F(Runner, AlreadyDueWhenMadeItHasPostedWhenTheConstructorReturns)
{
	// The clock passed the runner's first time before it was made (a test
	// moved it while the window was still making a notice): the post is in
	// the target's queue at once, before anything the maker sends next. The
	// target is blocked in a handler, so the queue shows it.
	Event release;
	RecordingLooper* stuck = StartBlocked(release);
	ASSERT_TRUE(stuck);

	BMessage tick('tick');
	BMessageRunner runner(BMessenger(stuck), tick, 1000, -1, system_time() - 2500);
	EXPECT_EQ(stuck->Port()->CountMessages(), 1);
	// Missed intervals are not made up: the next one is an interval on.
	clock->Advance(999);
	EXPECT_EQ(stuck->Port()->CountMessages(), 1);
	clock->Advance(1);
	EXPECT_EQ(stuck->Port()->CountMessages(), 2);
	release.Signal();
	ASSERT_TRUE(stuck->WaitFor(3));
	stuck->Lock();
	stuck->Quit();
}

namespace {

// What the looper that made a runner in a handling does next: wait for its
// next message, or stay busy with messages it posts itself until the
// runner's post comes.
enum class AfterMaking { kWaits, kStaysBusy };

class RunnerMadeInAHandling : public testing::TestWithParam<AfterMaking> {};

} // namespace

// On the system clock with no other runner, the timer thread sleeps until
// woken; the looper owes it that wake and must give it, whether it goes
// idle or never does. A wake never given leaves the post missing.
TEST_P(RunnerMadeInAHandling, PostsWhenDue)
{
	const bool staysBusy = GetParam() == AfterMaking::kStaysBusy;
	// Asleep by the time the runner is made, rather than started by it.
	kit::RunnerTimer::Start();
	auto* looper = new RecordingLooper("maker");
	std::unique_ptr<BMessageRunner> runner;
	std::atomic<bool> posted{false};
	looper->SetHook([&](BMessage* message) {
		if (message->what == 'make') {
			BMessage tick('tick');
			runner = std::make_unique<BMessageRunner>(
			        BMessenger(looper), &tick, kit::RunnerTimer::kDeferredWakeLead, 1);
			if (staysBusy)
				looper->PostMessage('busy');
			return true;
		}
		if (message->what == 'busy') {
			if (!posted.load())
				looper->PostMessage('busy');
			return true;
		}
		posted = message->what == 'tick';
		return false;
	});
	looper->Run();
	looper->PostMessage('make');
	EXPECT_TRUE(looper->WaitFor(1));
	looper->Lock();
	runner.reset();
	looper->Quit();
}

INSTANTIATE_TEST_SUITE_P(Loopers, RunnerMadeInAHandling,
                         testing::Values(AfterMaking::kWaits, AfterMaking::kStaysBusy),
                         [](const testing::TestParamInfo<AfterMaking>& info) {
	                         return info.param == AfterMaking::kWaits ? "Waits" : "StaysBusy";
                         });
