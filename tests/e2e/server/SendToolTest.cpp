// bellwether-send as a script uses it: its usage, arguments it refuses
// (nothing is sent for them), Bellwether's own option spellings, and what
// --wait says when the server drops the notice unanswered or dies while
// the sender waits.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <Application.h>
#include <Messenger.h>

#include "Bellwether.h"
#include "ServerProcess.h"
#include "TestEnvironment.h"

using namespace Bellwether;

namespace {

std::string SendProgram()
{
	return kit::test::BinaryDir() + "/server/tools/bellwether-send";
}

TEST(SendTool, HelpPrintsTheUsage)
{
	bwtest::Process send(SendProgram(), {"--help"});
	EXPECT_EQ(send.Wait(), 0);
	EXPECT_EQ(send.Output().rfind("usage: bellwether-send", 0), 0u) << send.Output();
	EXPECT_NE(send.Output().find("--messageID"), std::string::npos);
	EXPECT_EQ(send.Errors(), "");
}

TEST(SendTool, BadArgumentsAreErrorsAndSendNothing)
{
	// No server runs: an argument error is found before anything is sent.
	const struct {
		std::vector<std::string> args;
		const char* error;
	} cases[] = {
	        {{"--timeout", "abc"}, "bellwether-send: --timeout takes a number, not \"abc\"\n"},
	        {{"--timeout", "5s"}, "bellwether-send: --timeout takes a number, not \"5s\"\n"},
	        {{"--timeout", "99999999999"},
	         "bellwether-send: --timeout takes a number, not \"99999999999\"\n"},
	        {{"--progress", "half"}, "bellwether-send: --progress takes a number, not \"half\"\n"},
	        {{"--repeat", "-2"}, "bellwether-send: --repeat takes a number, not \"-2\"\n"},
	        {{"--type", "urgent"},
	         "bellwether-send: --type takes 0-3 or a type name, not \"urgent\"\n"},
	        {{"--title"}, "bellwether-send: --title needs a value\n"},
	        {{"--frobnicate", "x"}, "bellwether-send: unknown option --frobnicate (see --help)\n"},
	};
	for (const auto& c : cases) {
		bwtest::Process send(SendProgram(), c.args);
		EXPECT_EQ(send.Wait(), 2) << c.args[0];
		EXPECT_EQ(send.Errors(), c.error);
	}
}

int32 CountNotices()
{
	BMessage count(B_COUNT_PROPERTIES);
	count.AddSpecifier(kMessageProperty);
	BMessage reply;
	if (BMessenger(kSignature).SendMessage(&count, &reply) != B_OK)
		return -1;
	return reply.GetInt32("result", -1);
}

TEST(SendTool, MessageIDIsASpellingOfId)
{
	BApplication client("application/x-vnd.test-send-client");
	bwtest::Process server(bwtest::ServerProgram(), {});
	ASSERT_TRUE(bwtest::WaitForServer()) << server.Errors();
	for (const char* option : {"--id", "--messageID"}) {
		bwtest::Process send(SendProgram(), {"--app", "a", "--title", "t", "--content", "c",
		                                     "--type", "progress", option, "job", "--wait"});
		EXPECT_EQ(send.Wait(), 0) << send.Errors();
		EXPECT_EQ(send.Output(), "accepted\n");
	}
	// The second replaced the first.
	EXPECT_EQ(CountNotices(), 1);
}

// A server that takes notices and never answers: it drops each, as a server
// that ends while a sender waits does.
class SilentServer : public BApplication {
public:
	SilentServer() : BApplication(kSignature) {}
	void MessageReceived(BMessage* message) override
	{
		if (message->what != kNotificationMessage)
			BApplication::MessageReceived(message);
	}
};

TEST(SendTool, WaitTellsThatTheServerWentAway)
{
	kit::test::Event ready;
	std::thread serverThread([&] {
		SilentServer server;
		ready.Signal();
		server.Run();
	});
	ASSERT_TRUE(ready.Wait());
	bwtest::Process send(SendProgram(),
	                     {"--app", "a", "--title", "t", "--content", "c", "--wait"});
	const int status = send.Wait();
	be_app_messenger.SendMessage(B_QUIT_REQUESTED);
	serverThread.join();
	EXPECT_EQ(status, 3);
	EXPECT_EQ(send.Output(), "");
	EXPECT_EQ(send.Errors(), "bellwether-send: the server went away\n");
}

// A server that keeps each notice unanswered and says so on `ready`; it is
// killed while the sender waits.
class HoldingServer : public BApplication {
public:
	explicit HoldingServer(int ready) : BApplication(kSignature), fReady(ready) {}
	void MessageReceived(BMessage* message) override
	{
		if (message->what != kNotificationMessage) {
			BApplication::MessageReceived(message);
			return;
		}
		fHeld.push_back(DetachCurrentMessage());
		char byte = 'n';
		(void)!write(fReady, &byte, 1);
	}

private:
	int fReady;
	std::vector<BMessage*> fHeld;
};

TEST(SendTool, WaitTellsThatTheServerDiedWhileItWaited)
{
	int ready[2];
	ASSERT_EQ(pipe(ready), 0);
	const pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		close(ready[0]);
		HoldingServer server(ready[1]);
		char byte = 'r';
		(void)!write(ready[1], &byte, 1);
		server.Run();
		_exit(0);
	}
	close(ready[1]);
	char byte = 0;
	ASSERT_EQ(read(ready[0], &byte, 1), 1);
	ASSERT_EQ(byte, 'r');
	bwtest::Process send(SendProgram(),
	                     {"--app", "a", "--title", "t", "--content", "c", "--wait"});
	// The server holds the notice: the sender waits now. The server dies.
	EXPECT_EQ(read(ready[0], &byte, 1), 1);
	EXPECT_EQ(byte, 'n');
	kill(child, SIGKILL);
	waitpid(child, nullptr, 0);
	close(ready[0]);
	EXPECT_EQ(send.Wait(), 3);
	EXPECT_EQ(send.Output(), "");
	EXPECT_EQ(send.Errors(), "bellwether-send: the server went away\n");
}

} // namespace
