// BApplication: start-up order, quitting with its windows, the "Window"
// scripting property and its suites.
#include <gtest/gtest.h>

#include <Application.h>
#include <Messenger.h>
#include <PropertyInfo.h>
#include <Transport.h>

#include <cstring>
#include <thread>

#include "Recorder.h"
#include "TestEnvironment.h"

using kit::test::RecordingLooper;

namespace {

constexpr const char* kSignature = "application/x-vnd.kit-test";

// Writes down the order in which the application's hooks are called. They run in the thread that
// called Run, so a test may read the lists without a lock once Run has returned.
class TestApp : public BApplication {
public:
	TestApp() : BApplication(kSignature) {}

	void ArgvReceived(int32 argc, char** argv) override
	{
		events.push_back("argv");
		// Copies the strings, so they stay readable after the hook returns.
		arguments.assign(argv, argv + argc);
	}
	void ReadyToRun() override { events.push_back("ready"); }
	void MessageReceived(BMessage* message) override
	{
		// A marker posted by a test; its name joins the hooks' names in the same list, which shows
		// where it fell in the order.
		if (message->what == 'evnt') {
			events.push_back(message->GetString("name", ""));
			return;
		}
		BApplication::MessageReceived(message);
	}

	std::vector<std::string> events;
	std::vector<std::string> arguments;
};

// Answers a get of "Title" with its name.
class Window : public RecordingLooper {
public:
	Window(const char* name, std::function<void()> deleted = nullptr)
	    : RecordingLooper(name, B_LOOPER_PORT_DEFAULT_CAPACITY, std::move(deleted))
	{
	}
	// Called once the application has passed a scripting message on to this window, with "Title"
	// as the specifier still to resolve.
	BHandler* ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier, int32 what,
	                           const char* property) override
	{
		if (strcmp(property, "Title") == 0) {
			// The specifier is used up here; returning this window sends the message on to its
			// MessageReceived.
			message->PopSpecifier();
			return this;
		}
		return RecordingLooper::ResolveSpecifier(message, index, specifier, what, property);
	}
	void MessageReceived(BMessage* message) override
	{
		// Does not look at the property: "Title" is the one resolved here, and the reply tells a
		// test which window was reached.
		if (message->what == B_GET_PROPERTY) {
			BMessage reply(B_REPLY);
			reply.AddString("result", Name());
			message->SendReply(&reply);
			return;
		}
		RecordingLooper::MessageReceived(message);
	}
};

// Runs `body` in a helper thread while the application runs in this one;
// the body ends by asking the application to quit.
void RunWith(BApplication& app, std::function<void()> body)
{
	// A separate thread is needed because Run holds this one, and a synchronous SendMessage in the
	// body would wait for an application that is not yet serving messages.
	std::thread helper([&] {
		// A failed ASSERT inside the body returns from the body only, so the quit below is still
		// sent and Run still ends.
		body();
		be_app_messenger.SendMessage(B_QUIT_REQUESTED);
	});
	app.Run();
	helper.join();
}

} // namespace

TEST(Application, CommandLineComesFirstThenReadyToRun)
{
	TestApp app;
	ASSERT_EQ(app.InitCheck(), B_OK);
	EXPECT_EQ(be_app, &app);
	EXPECT_STREQ(app.Signature(), kSignature);
	BMessage event('evnt');
	event.AddString("name", "posted");
	// Both messages are queued before Run, yet the command line and ReadyToRun have to come ahead
	// of them.
	app.PostMessage(&event);
	app.PostMessage(B_QUIT_REQUESTED);
	app.Run();

	std::vector<std::string> expected;
	// ArgvReceived is called only when there are arguments besides the program's name.
	if (kit::ProcessArgc() > 1)
		expected.push_back("argv");
	expected.push_back("ready");
	expected.push_back("posted");
	EXPECT_EQ(app.events, expected);
	// Checks nothing when no command line was delivered, since the list is then empty.
	for (int i = 0; i < int(app.arguments.size()); i++)
		EXPECT_EQ(app.arguments[i], kit::ProcessArgv()[i]);
}

TEST(Application, SecondApplicationAndBadSignatureFail)
{
	status_t status;
	// The constructor reports through the status pointer. The refused object lives on to the end
	// of the test without becoming be_app, so a proper application can still be made below.
	BApplication bad("not-a-signature", &status);
	EXPECT_EQ(status, B_BAD_VALUE);
	EXPECT_EQ(be_app, nullptr);
	{
		BApplication first(kSignature);
		BApplication second(kSignature, &status);
		EXPECT_EQ(status, B_NOT_ALLOWED);
		// The refused second application must not take the place of the first.
		EXPECT_EQ(be_app, &first);
	}
	// Deleting the application clears both globals, so the next test can make its own.
	EXPECT_EQ(be_app, nullptr);
	EXPECT_FALSE(be_app_messenger.IsValid());
}

TEST(Application, QuitRequestedQuitsEveryWindowFirst)
{
	TestApp app;
	int deleted = 0;
	// The windows may be deleted in different threads, so the count is guarded.
	std::mutex lock;
	auto count = [&] {
		std::lock_guard guard(lock);
		deleted++;
	};
	// On the heap and not deleted here: a looper deletes itself when it quits.
	auto* shown = new Window("shown", count);
	auto* hidden = new Window("never shown", count);
	app.RegisterWindowLooper(shown);
	app.RegisterWindowLooper(hidden);
	// Only this window gets a running thread. The other one is registered but never run, and
	// quitting has to delete it as well.
	shown->Run();
	EXPECT_EQ(app.CountWindows(), 2);
	app.PostMessage(B_QUIT_REQUESTED);
	app.Run();
	// Both must already be deleted when Run returns; nothing here waits for them.
	EXPECT_EQ(deleted, 2);
	EXPECT_EQ(app.CountWindows(), 0);
}

TEST(Application, AWindowThatRefusesKeepsTheApplicationRunning)
{
	TestApp app;
	kit::test::Event deleted;
	auto* stubborn = new Window("stubborn", [&] { deleted.Signal(); });
	// Set before the window runs. Later changes need the looper's lock, as in the helper below.
	stubborn->SetAllowQuit(false);
	app.RegisterWindowLooper(stubborn);
	stubborn->Run();
	// Asks for a reply and waits for it, so it cannot be done in the application's own thread.
	std::thread helper([&] {
		BMessage reply;
		// The application asks the window, which says no: no quit.
		be_app_messenger.SendMessage(B_QUIT_REQUESTED, &reply);
		// The default is the opposite of what is expected, so a reply without a result fails too.
		// The second request below does the same the other way round.
		EXPECT_FALSE(reply.GetBool("result", true));
		stubborn->Lock();
		stubborn->SetAllowQuit(true);
		stubborn->Unlock();
		be_app_messenger.SendMessage(B_QUIT_REQUESTED, &reply);
		EXPECT_TRUE(reply.GetBool("result", false));
	});
	app.Run();
	helper.join();
	// The deletion is signalled by the window itself, so the test waits for it instead of looking
	// once.
	EXPECT_TRUE(deleted.Wait());
}

// Asks the application to quit when it is asked to, and unregisters as it
// is deleted, as the server's window does.
class SelfQuittingWindow : public Window {
public:
	using Window::Window;
	// Takes the window off the application's list before its memory goes, so the list is not left
	// with a dead pointer.
	~SelfQuittingWindow() override { be_app->UnregisterWindowLooper(this); }
	bool QuitRequested() override
	{
		// Sent without waiting for a reply. The application may be waiting for this window's
		// answer at that moment, and waiting back would lock both.
		be_app_messenger.SendMessage(B_QUIT_REQUESTED);
		return true;
	}
};

TEST(Application, AWindowThatAsksTheApplicationToQuitEndsIt)
{
	// The window's thread deletes the window while the application's
	// thread goes through its windows to ask them to quit.
	TestApp app;
	kit::test::Event deleted;
	auto* window = new SelfQuittingWindow("asks", [&] { deleted.Signal(); });
	app.RegisterWindowLooper(window);
	window->Run();
	// Made while the window surely exists. From here on only the messenger is used, because the
	// window may delete itself at any time.
	BMessenger toWindow(window);
	std::thread helper([&] { toWindow.SendMessage(B_QUIT_REQUESTED); });
	app.Run();
	helper.join();
	EXPECT_TRUE(deleted.Wait());
	EXPECT_EQ(app.CountWindows(), 0);
}

// Specifiers are resolved from the last added to the first. "Title" is added first and "Window"
// last, so the application picks the window and the window then resolves its title.
TEST(Application, WindowPropertyRoutesToTheWindow)
{
	TestApp app;
	auto* first = new Window("first");
	auto* second = new Window("second");
	app.RegisterWindowLooper(first);
	app.RegisterWindowLooper(second);
	first->Run();
	second->Run();
	RunWith(app, [&] {
		struct Case {
			std::function<void(BMessage&)> addSpecifiers;
			const char* title;
		};
		const Case cases[] = {
		        {[](BMessage& m) { m.AddSpecifier("Window", 1); }, "second"},
		        {[](BMessage& m) { m.AddSpecifier("Window", 0); }, "first"},
		        {[](BMessage& m) {
			         // Counts from the end, so index 0 is the last window, "second". It is built
			         // by hand, field by field, because no AddSpecifier shortcut makes this kind.
			         BMessage reverse(B_REVERSE_INDEX_SPECIFIER);
			         reverse.AddString("property", "Window");
			         reverse.AddInt32("index", 0);
			         m.AddSpecifier(&reverse);
		         },
		         "second"},
		        {[](BMessage& m) { m.AddSpecifier("Window", "first"); }, "first"},
		};
		for (const Case& c : cases) {
			BMessage request(B_GET_PROPERTY);
			request.AddSpecifier("Title");
			c.addSpecifiers(request);
			BMessage reply;
			ASSERT_EQ(be_app_messenger.SendMessage(&request, &reply), B_OK);
			EXPECT_STREQ(reply.GetString("result", ""), c.title);
		}
		BMessage missing(B_GET_PROPERTY);
		missing.AddSpecifier("Title");
		// Two windows have indexes 0 and 1, so this is the first one out of range.
		missing.AddSpecifier("Window", 2);
		BMessage reply;
		// Delivery itself succeeds; the failure is told in the reply, as its code and its "error"
		// field.
		ASSERT_EQ(be_app_messenger.SendMessage(&missing, &reply), B_OK);
		EXPECT_EQ(reply.what, uint32(B_MESSAGE_NOT_UNDERSTOOD));
		EXPECT_EQ(reply.GetInt32("error", 0), B_BAD_INDEX);

		BMessage count(B_COUNT_PROPERTIES);
		count.AddSpecifier("Window");
		ASSERT_EQ(be_app_messenger.SendMessage(&count, &reply), B_OK);
		// The default of -1 keeps a reply without a result from passing as a count.
		EXPECT_EQ(reply.GetInt32("result", -1), 2);
	});
}

TEST(Application, SuitesAndMessengersBySignature)
{
	TestApp app;
	RunWith(app, [&] {
		status_t status;
		// A team of -1 means whichever team runs this signature, which here is the test itself.
		BMessenger bySignature(kSignature, -1, &status);
		ASSERT_EQ(status, B_OK);
		EXPECT_EQ(bySignature, be_app_messenger);
		EXPECT_TRUE(bySignature.IsValid());
		BMessage reply;
		ASSERT_EQ(bySignature.SendMessage(B_GET_SUPPORTED_SUITES, &reply), B_OK);
		const char* suite;
		std::vector<std::string> suites;
		// Ends at the first index that holds no string.
		for (int32 i = 0; reply.FindString("suites", i, &suite) == B_OK; i++)
			suites.push_back(suite);
		// The order runs from the application's own suite down to those of its base classes.
		EXPECT_EQ(suites,
		          (std::vector<std::string>{"suite/vnd.kit-application", "suite/vnd.kit-looper",
		                                    "suite/vnd.kit-handler"}));
		BPropertyInfo info;
		// The first entry is the application's property table, flattened into the reply.
		ASSERT_EQ(reply.FindFlat("messages", 0, &info), B_OK);
		EXPECT_STREQ(info.Properties()[0].name, "Window");

		// Only the status is of interest, so the messenger is not kept.
		BMessenger("application/x-vnd.kit-nobody-runs-this", -1, &status);
		EXPECT_EQ(status, B_BAD_TEAM_ID); // no such application runs
	});
}

// The worker's answer comes back to the application as an 'evnt' message, so TestApp records it
// like any posted marker.
TEST(Application, RepliesWithoutReplyHandlerGoToTheApplication)
{
	TestApp app;
	auto* worker = new RecordingLooper("worker");
	worker->SetHook([](BMessage* message) {
		BMessage reply('evnt');
		reply.AddString("name", "reply");
		message->SendReply(&reply);
		be_app_messenger.SendMessage(B_QUIT_REQUESTED); // queued after the reply
		return true;
	});
	worker->Run();
	BMessenger(worker).SendMessage('work'); // no reply handler named
	app.Run();
	// Only the last event is checked, because the start-up hooks have added theirs before it.
	EXPECT_EQ(app.events.back(), "reply");
	worker->Lock();
	// Needs the lock taken above and deletes the looper, so no Unlock follows. The worker is not
	// registered as a window, so the application's quit does not end it.
	worker->Quit();
}
