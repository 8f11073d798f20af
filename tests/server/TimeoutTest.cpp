// Time-outs of notices, on the kit's manual clock: the display time by
// default, a notice's own "timeout", none for 0 or less, and a changed
// display time that applies only to notices made after it.
#include <gtest/gtest.h>

#include <Clock.h>
#include <Node.h>

#include "InfoView.h"
#include "InfoWindow.h"
#include "ServerHarness.h"
#include "Settings.h"

using namespace Bellwether;
using bwtest::Notice;

namespace {

constexpr bigtime_t kSecond = 1'000'000;

struct TimeoutCase {
	const char* name;
	bool hasTimeout;
	int32 timeout;       // seconds, when present
	bigtime_t removedAt; // microseconds after the notice came; 0: never
};

void PrintTo(const TimeoutCase& c, std::ostream* os)
{
	*os << c.name;
}

class ServerTimeout : public testing::TestWithParam<TimeoutCase> {};

TEST_P(ServerTimeout, RemovesTheNoticeWhenItsTimeIsUp)
{
	const TimeoutCase& c = GetParam();
	kit::ScopedManualClock clock;
	bwtest::ServerHarness server;
	BMessage notice = Notice("Timed");
	if (c.hasTimeout)
		notice.AddInt32(kTimeoutField, c.timeout);
	server.SendToApp(notice);
	ASSERT_EQ(server.CountNotices(), 1);

	if (c.removedAt == 0) {
		server.Locked([&] { EXPECT_FALSE(server.Window()->InfoViewAt(0)->HasTimer()); });
		clock->Advance(1'000'000 * kSecond);
		server.SyncWindow();
		EXPECT_EQ(server.CountNotices(), 1);
		return;
	}
	clock->Advance(c.removedAt - 1);
	server.SyncWindow();
	EXPECT_EQ(server.CountNotices(), 1);
	clock->Advance(1);
	server.SyncWindow();
	EXPECT_EQ(server.CountNotices(), 0);
	server.Settle();
	server.Locked([&] { EXPECT_TRUE(server.Window()->IsHidden()); });
}

INSTANTIATE_TEST_SUITE_P(
        Cases, ServerTimeout,
        testing::Values(TimeoutCase{"DisplayTimeByDefault", false, 0, 10 * kSecond},
                        TimeoutCase{"OwnTimeout", true, 3, 3 * kSecond},
                        TimeoutCase{"OneHour", true, 3600, 3'600'000'000LL},
                        TimeoutCase{"ZeroStays", true, 0, 0},
                        TimeoutCase{"NegativeStays", true, -5, 0}),
        [](const testing::TestParamInfo<TimeoutCase>& info) { return info.param.name; });

TEST(ServerTimeoutStart, CountsFromWhenTheWindowTookTheNotice)
{
	// The window answers before it makes the notice, so the clock may move
	// on (here: the moment the answer is in) while the view is still being
	// made and attached. Its time-out still counts from when the window took
	// the message. Several rounds, since the clock's move and the attachment
	// race.
	kit::ScopedManualClock clock;
	bwtest::ServerHarness server;
	for (int round = 0; round < 8; round++) {
		BMessage notice = Notice("Timed");
		notice.AddInt32(kTimeoutField, 2);
		server.SendToApp(notice);
		clock->Advance(2 * kSecond - 1);
		server.SyncWindow();
		ASSERT_EQ(server.CountNotices(), 1) << round;
		clock->Advance(1);
		server.SyncWindow();
		ASSERT_EQ(server.CountNotices(), 0) << round;
	}
}

TEST(ServerTimeoutSettings, ChangedDisplayTimeAppliesOnlyToNewNotices)
{
	kit::ScopedManualClock clock;
	bwtest::ServerHarness server;
	server.SendToApp(Notice("Before"));

	BNode settings(bwtest::SettingsPath().c_str());
	const int32 three = 3;
	ASSERT_EQ(settings.WriteAttr(kTimeoutName, B_INT32_TYPE, 0, &three, 4), 4);
	ASSERT_TRUE(bwtest::WaitUntil([&] {
		int32 time = 0;
		server.Locked([&] { time = server.Window()->DisplayTime(); });
		return time == 3;
	}));
	server.SendToApp(Notice("After"));

	clock->Advance(3 * kSecond);
	server.SyncWindow();
	EXPECT_EQ(server.StackTitles(), (std::vector<std::string>{"Before"}));
	clock->Advance(7 * kSecond);
	server.SyncWindow();
	EXPECT_EQ(server.CountNotices(), 0);
}

TEST(ServerTimeoutSettings, ARemovedNoticeNeverFiresAgain)
{
	kit::ScopedManualClock clock;
	bwtest::ServerHarness server;
	BMessage first = Notice("Replaced");
	first.AddString(kMessageIDField, "same");
	server.SendToApp(first);
	clock->Advance(5 * kSecond);
	BMessage second = Notice("Replacement");
	second.AddString(kMessageIDField, "same");
	second.AddInt32(kTimeoutField, 60);
	server.SendToApp(second);
	// The replaced notice's timer would have fired here.
	clock->Advance(10 * kSecond);
	server.SyncWindow();
	EXPECT_EQ(server.StackTitles(), (std::vector<std::string>{"Replacement"}));
}

} // namespace

TEST(ServerTimeoutBurst, EveryNoticeOfABurstTimesOut)
{
	// More notices fall due at the same instant than the window's queue
	// takes even beyond its capacity: each one's time-out still arrives.
	constexpr int kNotices = 10000;
	kit::ScopedManualClock clock;
	bwtest::ServerHarness server;
	BMessenger window(server.Window());
	for (int i = 0; i < kNotices; i++) {
		BMessage notice = Notice("Burst");
		notice.AddInt32(kTimeoutField, 5);
		ASSERT_EQ(window.SendMessage(&notice), B_OK);
	}
	server.SyncWindow();
	ASSERT_EQ(server.CountNotices(), kNotices);
	clock->Advance(5 * kSecond);
	EXPECT_TRUE(bwtest::WaitUntil([&] { return server.CountNotices() == 0; }, 90.0))
	        << server.CountNotices() << " notices never timed out";
}
