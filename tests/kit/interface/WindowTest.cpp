// BWindow as a looper: the first Show starts its thread, Show and Hide nest,
// geometry, workspace activation, and the window's scripting suite (getting
// properties, a view by name, B_QUIT_REQUESTED).
#include <gtest/gtest.h>

#include <atomic>

#include "AppDefs.h"
#include "InterfaceTestSupport.h"
#include "Messenger.h"
#include "TestEnvironment.h"

using namespace kit::test;

namespace {

// These tests exercise a BWindow from the test's own thread, by direct calls and by messages that
// the window's thread answers. HookWindow overrides the hooks that run on that thread and leaves
// what they saw in fields, with events to tell the test when to look. A HookWindow lives on the
// heap and ends through Quit or an agreed quit request, so no test deletes one itself or touches
// it afterwards.
class HookWindow : public BWindow {
public:
	HookWindow()
	    : BWindow(BRect(10, 10, 20, 20), "InfoWindow", B_BORDERED_WINDOW,
	              B_AVOID_FRONT | B_AVOID_FOCUS)
	{
	}
	~HookWindow() override { fGone.Signal(); }
	void WorkspaceActivated(int32 workspace, bool active) override
	{
		fWorkspace = workspace;
		fActive = active;
		// Signalled last, so that a test woken by it finds both values already stored.
		fActivated.Signal();
	}
	bool QuitRequested() override
	{
		fAsked = true;
		return fAgree;
	}
	int32 fWorkspace = -1;
	bool fActive = false;
	Event fActivated;
	// Atomic because the window's thread writes it and the test reads it without the window's
	// lock.
	std::atomic<bool> fAsked{false};
	bool fAgree = true;
	// Static, so a test can still wait on it once the window is deleted; every HookWindow signals
	// the same event.
	static inline Event fGone;
};

} // namespace

TEST(WindowTest, TheFirstShowStartsTheThreadAndShowHideNest)
{
	auto* window = new HookWindow;
	EXPECT_TRUE(window->IsHidden());
	EXPECT_LT(window->Thread(), 0);
	window->Show();
	// The thread runs: it answers a request.
	BMessage title(B_GET_PROPERTY), reply;
	title.AddSpecifier("Title");
	// Waits for the reply, so the thread is known to run before its id is checked.
	ASSERT_EQ(BMessenger(window).SendMessage(&title, &reply), B_OK);
	EXPECT_STREQ(reply.GetString("result", ""), "InfoWindow");
	EXPECT_GE(window->Thread(), 0);
	EXPECT_FALSE(window->IsHidden());
	window->Hide();
	EXPECT_TRUE(window->IsHidden());
	window->Hide();
	window->Show();
	EXPECT_TRUE(window->IsHidden()) << "two hides need two shows";
	window->Show();
	EXPECT_FALSE(window->IsHidden());
	// Counting hides less shows, the window goes from 0 to -1 here and back to 0 with the next
	// Hide, which is still visible.
	window->Show();
	window->Hide();
	EXPECT_FALSE(window->IsHidden()) << "two shows outlast one hide";
	// Quit needs the looper locked and deletes the window, so the pointer is dead after it.
	ASSERT_TRUE(window->Lock());
	window->Quit();
}

TEST(WindowTest, GeometryAndWorkspaces)
{
	TestWindow window(BRect(10, 10, 20, 20));
	window->Lock();
	EXPECT_EQ(window->Frame(), BRect(10, 10, 20, 20));
	EXPECT_EQ(window->Bounds(), BRect(0, 0, 10, 10));
	window->MoveTo(100, 50);
	window->ResizeTo(299, 59);
	// Sizes are right minus left: 100 + 299 = 399 and 50 + 59 = 109, an area of 300 by 60 pixels.
	EXPECT_EQ(window->Frame(), BRect(100, 50, 399, 109));
	EXPECT_EQ(window->ConvertToScreen(BPoint(1, 2)), BPoint(101, 52));
	EXPECT_EQ(window->Workspaces(), 1u); // the current workspace
	window->SetWorkspaces(B_ALL_WORKSPACES);
	EXPECT_EQ(window->Workspaces(), B_ALL_WORKSPACES);
	EXPECT_EQ(window->Type(), B_BORDERED_WINDOW);
	EXPECT_EQ(window->Flags(), uint32(B_AVOID_FRONT | B_AVOID_FOCUS));
	EXPECT_STREQ(window->Title(), "test");
	window->Unlock();
}

TEST(WindowTest, AWorkspaceActivationCallsTheHook)
{
	auto* window = new HookWindow;
	window->Show();
	BMessage message(B_WORKSPACE_ACTIVATED);
	message.AddInt32("workspace", 3);
	message.AddBool("active", true);
	ASSERT_EQ(window->PostMessage(&message), B_OK);
	// PostMessage does not wait for the hook, so the fields are read only after this.
	ASSERT_TRUE(window->fActivated.Wait());
	EXPECT_EQ(window->fWorkspace, 3);
	EXPECT_TRUE(window->fActive);
	ASSERT_TRUE(window->Lock());
	window->Quit();
}

TEST(WindowTest, ScriptingGetsPropertiesAndFindsViewsByName)
{
	TestWindow window(BRect(10, 20, 109, 69));
	window.Add(new BView(BRect(0, 0, 49, 49), "borderView", B_FOLLOW_ALL, B_WILL_DRAW));
	BMessenger messenger(window.Get());

	BMessage frame(B_GET_PROPERTY);
	frame.AddSpecifier("Frame");
	BMessage reply;
	ASSERT_EQ(messenger.SendMessage(&frame, &reply), B_OK);
	BRect result;
	ASSERT_EQ(reply.FindRect("result", &result), B_OK) << reply.ToString();
	EXPECT_EQ(result, BRect(10, 20, 109, 69));

	BMessage title(B_GET_PROPERTY);
	title.AddSpecifier("Title");
	ASSERT_EQ(messenger.SendMessage(&title, &reply), B_OK);
	EXPECT_STREQ(reply.GetString("result", ""), "test");

	BMessage viewFrame(B_GET_PROPERTY);
	viewFrame.AddSpecifier("Frame");
	// The specifier added last is resolved first: this one picks the view, which then answers for
	// "Frame".
	viewFrame.AddSpecifier("View", "borderView");
	ASSERT_EQ(messenger.SendMessage(&viewFrame, &reply), B_OK);
	ASSERT_EQ(reply.FindRect("result", &result), B_OK) << reply.ToString();
	EXPECT_EQ(result, BRect(0, 0, 49, 49));

	BMessage missing(B_GET_PROPERTY);
	missing.AddSpecifier("Frame");
	missing.AddSpecifier("View", "nothing");
	// B_OK only means that a reply came; the failure is in its what code.
	ASSERT_EQ(messenger.SendMessage(&missing, &reply), B_OK);
	EXPECT_EQ(reply.what, B_MESSAGE_NOT_UNDERSTOOD);

	BMessage suites(B_GET_SUPPORTED_SUITES);
	ASSERT_EQ(messenger.SendMessage(&suites, &reply), B_OK);
	const char* suite = nullptr;
	ASSERT_EQ(reply.FindString("suites", 0, &suite), B_OK);
	EXPECT_STREQ(suite, "suite/vnd.Be-window");
}

TEST(WindowTest, QuitRequestedSentToTheWindowQuitsItWhenItAgrees)
{
	// Clears signals left by HookWindows that earlier tests destroyed, which would end the final
	// wait at once.
	HookWindow::fGone.Reset();
	auto* window = new HookWindow;
	window->Show();
	BMessenger messenger(window);
	// fAgree is a plain bool that the window's thread reads, so it changes only under the lock.
	window->Lock();
	window->fAgree = false;
	window->Unlock();
	BMessage reply;
	BMessage refuse(B_QUIT_REQUESTED);
	ASSERT_EQ(messenger.SendMessage(&refuse, &reply), B_OK);
	EXPECT_TRUE(window->fAsked);
	EXPECT_TRUE(messenger.IsValid());

	window->Lock();
	window->fAgree = true;
	window->Unlock();
	// From here the window may be gone at any moment; only the static event is used.
	ASSERT_EQ(messenger.SendMessage(B_QUIT_REQUESTED), B_OK);
	EXPECT_TRUE(HookWindow::fGone.Wait());
}
