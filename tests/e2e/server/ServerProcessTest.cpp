// The Bellwether program as a person runs it: a real server process on the
// headless display, reached from this process through its signature, its
// settings changed with the attribute tools, its sounds recorded, its
// picture written to a PNG, started twice, and asked to quit.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <Application.h>
#include <Messenger.h>

#include "Bellwether.h"
#include "ServerProcess.h"
#include "TestEnvironment.h"

using namespace Bellwether;

namespace {

// Gives each test its own BApplication, made before the body and dropped after it, and helpers
// that reach the server by its signature alone. Each test starts the server itself, because the
// environment and files it should find differ. That Process is a local of the test body, so the
// server is ended before TearDown drops the client.
class ServerProcessTest : public testing::Test {
protected:
	void SetUp() override
	{
		fClient = std::make_unique<BApplication>("application/x-vnd.test-client");
	}
	void TearDown() override { fClient.reset(); }

	// Blocks until the server replies, allowing 5 seconds for delivery and 10 for the answer. A
	// failure is recorded but does not stop the test; the caller then checks whatever `reply`
	// holds.
	BMessage Send(const BMessage& message)
	{
		BMessage request(message);
		BMessage reply;
		EXPECT_EQ(BMessenger(kSignature).SendMessage(&request, &reply, 5'000'000, 10'000'000),
		          B_OK);
		return reply;
	}

	int16 IconSize()
	{
		int16 size = -1;
		Send(BMessage(kGetIconSize)).FindInt16(kIconSizeField, &size);
		return size;
	}

	std::string Settings() const
	{
		return std::string(getenv("XDG_CONFIG_HOME")) + "/Orrery/Bellwether/settings";
	}

	std::unique_ptr<BApplication> fClient;
};

// Fills in the app, title and content, so the notice is complete as built; a test that wants a
// rejected one takes a field away again.
BMessage Notice(const char* title, int8 type = 0)
{
	BMessage message(kNotificationMessage);
	message.AddInt8(kTypeField, type);
	message.AddString(kAppField, "e2e");
	message.AddString(kTitleField, title);
	message.AddString(kContentField, "from another process");
	return message;
}

TEST_F(ServerProcessTest, AcceptsRejectsAndDraws)
{
	const std::string snapshot = kit::test::PrivateRoot() + "/snapshot.png";
	bwtest::Process server(bwtest::ServerProgram(), {}, {{"KIT_SNAPSHOT", snapshot}});
	ASSERT_TRUE(bwtest::WaitForServer()) << server.Errors();
	EXPECT_EQ(IconSize(), 16);

	BMessage accepted = Send(Notice("Hello"));
	EXPECT_EQ(accepted.what, static_cast<uint32>(B_REPLY));
	// The fallback 1 differs from the expected 0, so a reply without the field fails too. The
	// rejected case below does the same with fallback 0 and expected -1.
	EXPECT_EQ(accepted.GetInt32(kErrorField, 1), 0);

	BMessage incomplete(kNotificationMessage);
	incomplete.AddString(kTitleField, "No content, no app");
	BMessage rejected = Send(incomplete);
	EXPECT_EQ(rejected.what, static_cast<uint32>(B_MESSAGE_NOT_UNDERSTOOD));
	EXPECT_EQ(rejected.GetInt32(kErrorField, 0), -1);

	// The headless display wrote the window with its notice.
	ASSERT_TRUE(bwtest::WaitUntilFile(snapshot)) << server.Errors();
	EXPECT_TRUE(server.Running());
	// Without $DISPLAY the server said once where its picture goes.
	const std::string said = "Bellwether: no X display; notices are drawn on the headless "
	                         "display, the screen is written to " + snapshot + "\n";
	// Compares the whole of standard error, so a second copy of the line, or a complaint about the
	// rejected notice, would fail here.
	EXPECT_EQ(server.Errors(), said);
}

TEST_F(ServerProcessTest, SettingsChangedWithTheAttributeToolsApplyLive)
{
	bwtest::Process server(bwtest::ServerProgram(), {});
	ASSERT_TRUE(bwtest::WaitForServer()) << server.Errors();
	// The first start made the file with its four attributes.
	bwtest::Process list(bwtest::ToolProgram("listattr"), {Settings()});
	ASSERT_EQ(list.Wait(), 0) << list.Errors();
	for (const char* name : {"windowWidth", "iconSize", "displayTime", "titlePosition"})
		EXPECT_NE(list.Output().find(name), std::string::npos) << list.Output();

	ASSERT_EQ(bwtest::Run(bwtest::ToolProgram("addattr"),
	                      {"-t", "int16", "iconSize", "32", Settings()}),
	          0);
	// The tool has ended by now, but the server takes up the change in its own time, so the size
	// is asked for repeatedly instead of once.
	EXPECT_TRUE(bwtest::WaitUntilTrue([&] { return IconSize() == 32; }));

	// Removed, the attribute comes back with its default.
	ASSERT_EQ(bwtest::Run(bwtest::ToolProgram("rmattr"), {"iconSize", Settings()}), 0);
	EXPECT_TRUE(bwtest::WaitUntilTrue([&] { return IconSize() == 16; }));
	// The size above is the server's answer; this looks for the value in the file itself. A round
	// in which catattr fails counts as "not yet" and is tried again.
	EXPECT_TRUE(bwtest::WaitUntilTrue([&] {
		bwtest::Process cat(bwtest::ToolProgram("catattr"), {"iconSize", Settings()});
		return cat.Wait() == 0 && cat.Output().find("16") != std::string::npos;
	}));
}

TEST_F(ServerProcessTest, SoundsOfAcceptedAndRejectedNotices)
{
	const std::string log = kit::test::PrivateRoot() + "/sounds.log";
	bwtest::Process server(bwtest::ServerProgram(), {}, {{"KIT_SOUND_LOG", log}});
	ASSERT_TRUE(bwtest::WaitForServer()) << server.Errors();
	// Send returns only after the reply, so the notices are handled one after another and the log
	// can be compared with the sending order. The log is read once after the last reply, without
	// polling, so each sound has to be logged before its notice is answered.
	Send(Notice("info", 0));
	Send(Notice("progress", 3));
	Send(Notice("none", 4));
	BMessage rejected = Notice("rejected", 2);
	// Without its app field the notice is refused, and the refusal is what should leave the error
	// sound as the last of the three.
	rejected.RemoveName(kAppField);
	Send(rejected);

	std::ifstream in(log);
	std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	const size_t info = text.find("Bellwether: Information Message");
	const size_t progress = text.find("Bellwether: Progress Message");
	const size_t error = text.find("Bellwether: Error Message");
	EXPECT_NE(info, std::string::npos) << text;
	EXPECT_NE(progress, std::string::npos) << text;
	EXPECT_NE(error, std::string::npos) << text;
	// npos is the largest size_t, so a missing error sound would still pass the order checks; the
	// three checks above rule that out.
	EXPECT_LT(info, progress);
	EXPECT_LT(progress, error);
	EXPECT_EQ(text.find("Bellwether: Important Message"), std::string::npos) << text;
}

TEST_F(ServerProcessTest, NoticesSentWithoutWaitingComeBeforeARequestSentAfterThem)
{
	// A notice that finds the application idle goes straight to the window,
	// the others through the application: a count asked after them, which
	// always goes through the application, still finds every one, and the
	// last one sent is the newest.
	bwtest::Process server(bwtest::ServerProgram(), {});
	ASSERT_TRUE(bwtest::WaitForServer()) << server.Errors();
	BMessenger messenger(kSignature);
	constexpr int kNotices = 300;
	for (int i = 0; i < kNotices; i++) {
		BMessage notice = Notice(("n" + std::to_string(i)).c_str());
		// With no reply asked for, B_OK speaks only for the delivery. Nothing here waits for the
		// server to handle a notice, so the 300 can pile up while it works.
		ASSERT_EQ(messenger.SendMessage(&notice), B_OK);
	}
	BMessage count(B_COUNT_PROPERTIES);
	count.AddSpecifier(kMessageProperty);
	EXPECT_EQ(Send(count).GetInt32("result", -1), kNotices);
	BMessage title(B_GET_PROPERTY);
	// Specifiers are added from the inside out: the last one added is resolved first. This asks
	// for the title of the message at index 299, which for 300 notices counted from 0 is the last
	// one sent, "n299".
	title.AddSpecifier("title");
	title.AddSpecifier(kMessageProperty, int32(kNotices - 1));
	EXPECT_STREQ(Send(title).GetString("result", ""), ("n" + std::to_string(kNotices - 1)).c_str());
}

TEST_F(ServerProcessTest, SecondStartLeavesOneServer)
{
	bwtest::Process first(bwtest::ServerProgram(), {});
	ASSERT_TRUE(bwtest::WaitForServer()) << first.Errors();
	bwtest::Process second(bwtest::ServerProgram(), {"hello", "world"});
	// Waiting first matters: the checks below then describe the state after the second start is
	// over. A second server that stayed up would give -1 here when the wait runs out.
	EXPECT_EQ(second.Wait(), 0) << second.Errors();
	EXPECT_TRUE(first.Running());
	EXPECT_EQ(IconSize(), 16);
}

TEST_F(ServerProcessTest, QuitEndsTheServer)
{
	bwtest::Process server(bwtest::ServerProgram(), {});
	ASSERT_TRUE(bwtest::WaitForServer()) << server.Errors();
	BMessenger(kSignature).SendMessage(B_QUIT_REQUESTED);
	// The request was sent without waiting for a reply, so the exit itself is the proof. 0 means
	// the server ended by its own exit; -1 would mean it still runs, -2 that a signal killed it.
	EXPECT_EQ(server.Wait(), 0) << server.Errors();
}

TEST_F(ServerProcessTest, DarnAlertWhenTheSettingsCannotBeWatched)
{
	const std::string orrery = std::string(getenv("XDG_CONFIG_HOME")) + "/Orrery";
	mkdir(orrery.c_str(), 0700);
	// Puts a plain file where the settings path, Orrery/Bellwether/settings, needs a folder. The
	// temporary stream is closed at the end of this statement, so the file is complete before the
	// server starts and looks for its settings.
	std::ofstream(orrery + "/Bellwether") << "a file where a folder belongs";
	bwtest::Process server(bwtest::ServerProgram(), {});
	ASSERT_TRUE(bwtest::WaitForServer()) << server.Errors();
	EXPECT_NE(server.Errors().find("Couldn't start settings  monitor. Live settings changes "
	                               "disabled."),
	          std::string::npos)
	        << server.Errors();
	// Losing the live settings must not cost the notices: a complete one is still accepted.
	EXPECT_EQ(Send(Notice("still runs")).what, static_cast<uint32>(B_REPLY));
}

} // namespace
