// Notices that tell their sender when they leave ("leaveTarget"), and the
// removal of notices by identifier (kRemoveNotices). The server runs in
// this process on the headless display, with the manual clock; the news
// goes to leave-recorder, a real kit application in a process of its own.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <Clock.h>
#include <Window.h>

#include "Bellwether.h"
#include "InfoView.h"
#include "InfoWindow.h"
#include "ServerHarness.h"
#include "TestEnvironment.h"

extern char** environ;

using namespace Bellwether;
using bwtest::Notice;

namespace {

const char* const kRecorder = "application/x-vnd.bellwether-test.leave-recorder";
constexpr bigtime_t kSecond = 1'000'000;

std::vector<std::string> Lines(const std::string& path)
{
	std::vector<std::string> lines;
	std::ifstream in(path);
	for (std::string line; std::getline(in, line);)
		lines.push_back(line);
	return lines;
}

BMessage Told(const char* title, const char* id)
{
	BMessage message = Notice(title);
	if (id != NULL)
		message.AddString(kMessageIDField, id);
	message.AddString(kLeaveTargetField, kRecorder);
	return message;
}

BMessage RemoveRequest(const char* id)
{
	BMessage request(kRemoveNotices);
	if (id != NULL)
		request.AddString(kMessageIDField, id);
	return request;
}

class Leaving : public testing::Test {
protected:
	void SetUp() override
	{
		fLog = kit::test::PrivateRoot() + "/leave.log";
		setenv("LEAVE_RECORDER_LOG", fLog.c_str(), 1);
		const std::string program = kit::test::BinaryDir() + "/tests/server/leave/leave-recorder";
		char* argv[] = {const_cast<char*>(program.c_str()), NULL};
		ASSERT_EQ(posix_spawn(&fRecorder, program.c_str(), NULL, NULL, argv, environ), 0);
		ASSERT_TRUE(bwtest::WaitUntil([] { return BMessenger(kRecorder).IsValid(); }, 20.0));
		fServer = std::make_unique<bwtest::ServerHarness>();
	}

	void TearDown() override
	{
		fServer.reset();
		kill(fRecorder, SIGTERM);
		waitpid(fRecorder, NULL, 0);
	}

	// Waits until the recorder has written `count` lines.
	std::vector<std::string> Recorded(size_t count)
	{
		EXPECT_TRUE(bwtest::WaitUntil([&] { return Lines(fLog).size() >= count; }, 20.0))
		        << "the recorder wrote " << Lines(fLog).size() << " lines";
		return Lines(fLog);
	}

	// A primary mouse-down at `where` in the newest notice's coordinates.
	void Click(BPoint where)
	{
		fServer->Settle();
		BMessage down(B_MOUSE_DOWN);
		fServer->Locked([&] {
			InfoWindow* window = fServer->Window();
			down.AddPoint("where",
			              window->InfoViewAt(window->CountInfoViews() - 1)->ConvertToWindow(where));
		});
		down.AddInt32("buttons", B_PRIMARY_MOUSE_BUTTON);
		testing::internal::CaptureStdout(); // the empty click actions print a line
		BMessenger(fServer->Window()).SendMessage(&down);
		fServer->SyncWindow();
		fServer->SyncWindow();
		testing::internal::GetCapturedStdout();
	}

	float Width()
	{
		float width = 0;
		fServer->Locked([&] { width = fServer->Window()->InfoViewAt(0)->Bounds().Width(); });
		return width;
	}

	kit::ScopedManualClock fClock; // installed before the server starts
	std::string fLog;
	pid_t fRecorder = -1;
	std::unique_ptr<bwtest::ServerHarness> fServer;
};

TEST_F(Leaving, EachWayOutIsToldWithItsReason)
{
	BMessage timed = Told("timed", "t");
	timed.AddInt32(kTimeoutField, 5);
	fServer->SendToApp(timed);
	fClock->Advance(5 * kSecond);
	fServer->SyncWindow();
	EXPECT_EQ(Recorded(1).back(), "t 1 0");

	fServer->SendToApp(Told("body", "b"));
	Click(BPoint(20, 5));
	EXPECT_EQ(Recorded(2).back(), "b 2 1");

	fServer->SendToApp(Told("box", "x"));
	Click(BPoint(Width() - 7, 7));
	EXPECT_EQ(Recorded(3).back(), "x 2 0");

	fServer->SendToApp(Told("asked", "r"));
	BMessage reply = fServer->SendToApp(RemoveRequest("r"));
	EXPECT_EQ(reply.what, static_cast<uint32>(B_REPLY));
	EXPECT_EQ(reply.GetInt32(kErrorField, 1), 0);
	EXPECT_EQ(Recorded(4).back(), "r 3 0");
	EXPECT_EQ(fServer->CountNotices(), 0);

	// Without an identifier the news names the empty one.
	fServer->SendToApp(Told("anonymous", NULL));
	Click(BPoint(20, 5));
	EXPECT_EQ(Recorded(5).back(), " 2 1");
}

TEST_F(Leaving, ReplacementAndRefusedRequestsTellNothing)
{
	fServer->SendToApp(Told("first", "same"));
	fServer->SendToApp(Told("second", "same"));
	EXPECT_EQ(fServer->StackTitles(), (std::vector<std::string>{"second"}));

	// No identifier, one no notice has, or the empty one (which notices
	// without an identifier hold, but do not carry): refused, nothing removed.
	fServer->SendToApp(Notice("plain"));
	for (const char* id : {static_cast<const char*>(NULL), "other", ""}) {
		BMessage refused = fServer->SendToApp(RemoveRequest(id));
		EXPECT_EQ(refused.what, static_cast<uint32>(B_MESSAGE_NOT_UNDERSTOOD));
		EXPECT_EQ(refused.GetInt32(kErrorField, 0), -1);
	}
	EXPECT_EQ(fServer->CountNotices(), 2);

	// The one line the recorder gets is the replacement's own leaving: the
	// notice it replaced was never told.
	EXPECT_EQ(fServer->SendToApp(RemoveRequest("same")).GetInt32(kErrorField, 1), 0);
	EXPECT_EQ(Recorded(1), (std::vector<std::string>{"same 3 0"}));
}

} // namespace
