// The application object: the sound of each notice type (recorded through
// KIT_SOUND_LOG), played before the window's verdict, the answer on arrival
// of a notice that finds both threads idle, and the icon-size answer, also
// while the window is far behind.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <Looper.h>
#include <MessageAccess.h>
#include <Messenger.h>
#include <Port.h>
#include <Registry.h>
#include <Transport.h>

#include "InfoApp.h"
#include "InfoView.h"
#include "InfoWindow.h"
#include "ServerHarness.h"
#include "TestEnvironment.h"

using namespace Bellwether;
using bwtest::Notice;

namespace {

std::vector<std::string> SoundsPlayed(const std::string& log)
{
	std::vector<std::string> events;
	std::ifstream in(log);
	std::string line;
	while (std::getline(in, line)) {
		for (int32 i = 0; kSoundNames[i] != nullptr; i++) {
			if (line.find(kSoundNames[i]) != std::string::npos)
				events.push_back(kSoundNames[i]);
		}
	}
	return events;
}

class ServerSounds : public testing::Test {
protected:
	void SetUp() override
	{
		fLog = kit::test::PrivateRoot() + "/sounds.log";
		setenv("KIT_SOUND_LOG", fLog.c_str(), 1);
		RegisterSoundEvents();
	}
	std::string fLog;
};

BMessage Typed(const char* title, std::function<void(BMessage&)> addType)
{
	BMessage message = Notice(title);
	addType(message);
	return message;
}

TEST_F(ServerSounds, EachTypeSoundsItsEventAndOthersNone)
{
	bwtest::ServerHarness server;
	for (int8 type : {0, 1, 2, 3, 4, -1, 100})
		server.SendToApp(Typed("typed", [type](BMessage& m) { m.AddInt8(kTypeField, type); }));
	server.SendToApp(Typed("int32", [](BMessage& m) { m.AddInt32(kTypeField, 1); }));
	server.SendToApp(Notice("untyped"));
	EXPECT_EQ(SoundsPlayed(fLog), (std::vector<std::string>{"Bellwether: Information Message",
	                                                        "Bellwether: Important Message",
	                                                        "Bellwether: Error Message",
	                                                        "Bellwether: Progress Message"}));
	EXPECT_EQ(server.CountNotices(), 9);
}

TEST_F(ServerSounds, RejectedNoticeStillSounds)
{
	bwtest::ServerHarness server;
	BMessage rejected = Notice("no app", "text", nullptr);
	rejected.AddInt8(kTypeField, 2);
	BMessage reply = server.SendToApp(rejected);
	EXPECT_EQ(reply.what, static_cast<uint32>(B_MESSAGE_NOT_UNDERSTOOD));
	EXPECT_EQ(SoundsPlayed(fLog), (std::vector<std::string>{"Bellwether: Error Message"}));
}

TEST_F(ServerSounds, NoticeMadeByTheWindowDirectlyIsSilent)
{
	bwtest::ServerHarness server;
	BMessage create = Notice("created");
	create.what = B_CREATE_PROPERTY;
	create.AddInt8(kTypeField, 1);
	BMessage reply = server.SendToWindow(create);
	EXPECT_EQ(reply.what, static_cast<uint32>(B_REPLY));
	EXPECT_EQ(server.CountNotices(), 1);
	EXPECT_TRUE(SoundsPlayed(fLog).empty());
}

TEST(ServerIconSize, AnsweredWithTheDefault)
{
	bwtest::ServerHarness server;
	BMessage reply = server.SendToApp(BMessage(kGetIconSize));
	EXPECT_EQ(reply.what, static_cast<uint32>(B_REPLY));
	int16 size = 0;
	EXPECT_EQ(reply.FindInt16(kIconSizeField, &size), B_OK);
	EXPECT_EQ(size, 16);
}

// Keeps the first answer it gets, for a test to wait on.
class AnswerCatcher : public BLooper {
public:
	AnswerCatcher() : BLooper("answers") {}
	void MessageReceived(BMessage* message) override
	{
		std::lock_guard lock(fMutex);
		if (!fGot)
			fAnswer = *message;
		fGot = true;
		fArrived.notify_all();
	}
	BMessage Wait()
	{
		std::unique_lock lock(fMutex);
		fArrived.wait_for(lock, std::chrono::seconds(30), [this] { return fGot; });
		return fAnswer;
	}

private:
	std::mutex fMutex;
	std::condition_variable fArrived;
	BMessage fAnswer;
	bool fGot = false;
};

TEST(ServerIconSize, AnsweredWhileTheWindowIsFarBehind)
{
	// The window's thread is held (its lock is taken here) while three times
	// as many notices as its queue holds come in. The application keeps the
	// rest in order and answers the icon size all the same; before, it waited
	// for room in the window's queue and answered nobody.
	bwtest::ServerHarness server;
	constexpr int kNotices = 3 * B_LOOPER_PORT_DEFAULT_CAPACITY;
	BMessenger app(server.App());
	status_t asked = B_ERROR;
	BMessage size;
	server.Locked([&] {
		for (int i = 0; i < kNotices; i++) {
			BMessage notice = Notice(("n" + std::to_string(i)).c_str());
			// The bounds only keep a regression from hanging the test.
			ASSERT_EQ(app.SendMessage(&notice, static_cast<BHandler*>(NULL), 30'000'000), B_OK);
		}
		BMessage request(kGetIconSize);
		asked = app.SendMessage(&request, &size, B_INFINITE_TIMEOUT, 30'000'000);
	});
	ASSERT_EQ(asked, B_OK);
	int16 edge = 0;
	EXPECT_EQ(size.FindInt16(kIconSizeField, &edge), B_OK);
	EXPECT_EQ(edge, 16);

	// A scripting request goes the notices' way and overtakes none of them:
	// it counts every one.
	BMessage count(B_COUNT_PROPERTIES);
	count.AddSpecifier(kMessageProperty);
	EXPECT_EQ(server.SendToApp(count).GetInt32("result", -1), kNotices);
	// So does one that reaches the window through the platform's "Window",
	// sent while the window is held again behind another burst.
	AnswerCatcher* answers = new AnswerCatcher;
	answers->Run();
	BMessage viaWindow(B_COUNT_PROPERTIES);
	viaWindow.AddSpecifier(kMessageProperty);
	viaWindow.AddSpecifier("Window", int32(0));
	server.Locked([&] {
		for (int i = 0; i < kNotices; i++) {
			BMessage notice = Notice(("m" + std::to_string(i)).c_str());
			ASSERT_EQ(app.SendMessage(&notice, static_cast<BHandler*>(NULL), 30'000'000), B_OK);
		}
		ASSERT_EQ(app.SendMessage(&viaWindow, BMessenger(answers), 30'000'000), B_OK);
		// Answered once the application has passed the request on.
		BMessage request(kGetIconSize);
		asked = app.SendMessage(&request, &size, B_INFINITE_TIMEOUT, 30'000'000);
	});
	ASSERT_EQ(asked, B_OK);
	EXPECT_EQ(answers->Wait().GetInt32("result", -1), 2 * kNotices);
	answers->Lock();
	answers->Quit();
	server.Locked([&] {
		ASSERT_EQ(server.Window()->CountInfoViews(), 2 * kNotices);
		for (int32 i = 0; i < kNotices; i++)
			ASSERT_EQ(server.Window()->InfoViewAt(i)->Title(), ("n" + std::to_string(i)).c_str());
	});
}

// A notice from another process that finds the application and the window
// idle is answered on its arrival: after its sound, before the window has
// handled it (the window is held here), and queued first, so that a request
// sent after the answer counts it. The window makes an accepted notice all
// the same and does not sound it a second time.
struct ArrivedNotice {
	const char* name;
	bool complete;
	uint32 answer;
	int32 notices;
};

class ServerAnswerOnArrival : public ServerSounds,
                              public testing::WithParamInterface<ArrivedNotice> {};

void WaitUntilIdle(BLooper* looper)
{
	const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	while (!looper->Port()->IsReaderIdle() && std::chrono::steady_clock::now() < limit)
		std::this_thread::yield();
	ASSERT_TRUE(looper->Port()->IsReaderIdle());
}

TEST_P(ServerAnswerOnArrival, AnsweredBeforeTheWindowHandlesIt)
{
	const ArrivedNotice& param = GetParam();
	bwtest::ServerHarness server;
	AnswerCatcher* answers = new AnswerCatcher;
	answers->Run();
	BMessage notice = param.complete ? Notice("arrived") : Notice("no app", "text", nullptr);
	notice.AddInt8(kTypeField, 2);
	kit::Delivery& delivery = kit::MessageAccess::DeliveryOf(notice);
	delivery.targetPort = server.App()->Port()->Token();
	delivery.targetHandler = B_PREFERRED_TOKEN;
	delivery.replyTeam = kit::CurrentTeam();
	delivery.replyPort = answers->Port()->Token();
	delivery.replyHandler = B_PREFERRED_TOKEN;
	delivery.sourceWaiting = true;
	// As the transport hands it over: flattened and read back.
	std::string flat;
	ASSERT_EQ(notice.Flatten(&flat), B_OK);
	auto arrived = std::make_unique<BMessage>();
	ASSERT_EQ(arrived->Unflatten(flat.data(), ssize_t(flat.size())), B_OK);

	WaitUntilIdle(server.App());
	WaitUntilIdle(server.Window());
	BMessage answer;
	std::vector<std::string> soundsBefore;
	server.Locked([&] {
		ASSERT_EQ(kit::DeliverLocal(std::move(arrived)), B_OK);
		answer = answers->Wait();
		soundsBefore = SoundsPlayed(fLog);
		EXPECT_EQ(server.Window()->CountInfoViews(), 0);
	});
	EXPECT_EQ(answer.what, param.answer);
	EXPECT_EQ(answer.GetInt32(kErrorField, 1), param.complete ? 0 : -1);
	const std::vector<std::string> once{"Bellwether: Error Message"};
	EXPECT_EQ(soundsBefore, once);

	BMessage count(B_COUNT_PROPERTIES);
	count.AddSpecifier(kMessageProperty);
	EXPECT_EQ(server.SendToApp(count).GetInt32("result", -1), param.notices);
	EXPECT_EQ(SoundsPlayed(fLog), once);
	answers->Lock();
	answers->Quit();
}

INSTANTIATE_TEST_SUITE_P(Notices, ServerAnswerOnArrival,
                         testing::Values(ArrivedNotice{"Accepted", true, B_REPLY, 1},
                                         ArrivedNotice{"Rejected", false, B_MESSAGE_NOT_UNDERSTOOD,
                                                       0}),
                         [](const testing::TestParamInfo<ArrivedNotice>& info) {
	                         return info.param.name;
                         });

} // namespace
