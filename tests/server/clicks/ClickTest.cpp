// Clicks on a notice on the headless display: which buttons dismiss it, the
// close box's click area, and the click actions with a real application
// (click-recorder, a kit application that writes down what it received)
// started by the roster from its desktop entry.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <Window.h>

#include "Bellwether.h"
#include "InfoView.h"
#include "InfoWindow.h"
#include "ServerHarness.h"
#include "TestEnvironment.h"

using namespace Bellwether;
using bwtest::Notice;

namespace fs = std::filesystem;

namespace {

const char* const kRecorder = "application/x-vnd.bellwether-test.click-recorder";

std::string Root()
{
	return kit::test::PrivateRoot();
}

std::vector<std::string> Lines(const std::string& path)
{
	std::vector<std::string> lines;
	std::ifstream in(path);
	std::string line;
	while (std::getline(in, line))
		lines.push_back(line);
	return lines;
}

entry_ref Ref(const std::string& path)
{
	fs::path p(path);
	return entry_ref(p.parent_path().c_str(), p.filename().c_str());
}

class Clicks : public testing::Test {
protected:
	void SetUp() override
	{
		fLog = Root() + "/recorder.log";
		setenv("CLICK_RECORDER_LOG", fLog.c_str(), 1);
		fRecorderPath = kit::test::BinaryDir() + "/tests/server/clicks/click-recorder";
		std::string applications = Root() + "/home/.local/share/applications";
		fs::create_directories(applications);
		Write(applications + "/click-recorder.desktop",
		      "[Desktop Entry]\nType=Application\nName=Click Recorder\nExec=" + fRecorderPath +
		              "\nX-Kit-Signature=" + kRecorder + "\nMimeType=text/plain;\n");
		Write(applications + "/other-viewer.desktop",
		      "[Desktop Entry]\nType=Application\nName=Other Viewer\nExec=/bin/true %f\n"
		      "MimeType=text/x-other;\n");
		Write(Root() + "/home/.config/mimeapps.list",
		      "[Default Applications]\ntext/plain=click-recorder.desktop\n"
		      "text/markdown=other-viewer.desktop\n");
		fDocument = Root() + "/document.txt";
		Write(fDocument, "a document\n");
		fServer = std::make_unique<bwtest::ServerHarness>();
	}

	void TearDown() override
	{
		// The recorder, if a test started it, ends with the test.
		BMessenger(kRecorder).SendMessage(B_QUIT_REQUESTED);
		fServer.reset();
	}

	static void Write(const std::string& path, const std::string& text)
	{
		std::ofstream(path) << text;
	}

	InfoView* Show(BMessage notice)
	{
		fServer->SendToApp(notice);
		fServer->Settle();
		InfoView* view = nullptr;
		fServer->Locked([&] {
			view = fServer->Window()->InfoViewAt(fServer->Window()->CountInfoViews() - 1);
		});
		return view;
	}

	// A mouse-down at `where` (the notice's own coordinates) with `buttons`;
	// returns what the server printed meanwhile.
	std::string Click(InfoView* view, BPoint where, int32 buttons)
	{
		BPoint inWindow;
		fServer->Locked([&] { inWindow = view->ConvertToWindow(where); });
		BMessage down(B_MOUSE_DOWN);
		down.AddPoint("where", inWindow);
		if (buttons >= 0)
			down.AddInt32("buttons", buttons);
		down.AddInt32("modifiers", 0);
		down.AddInt32("clicks", 1);
		testing::internal::CaptureStdout();
		BMessenger(fServer->Window()).SendMessage(&down);
		// Twice: the click's removal request is queued behind the first.
		fServer->SyncWindow();
		fServer->SyncWindow();
		return testing::internal::GetCapturedStdout();
	}

	BRect Bounds(InfoView* view)
	{
		BRect bounds;
		fServer->Locked([&] { bounds = view->Bounds(); });
		return bounds;
	}

	// Waits until the recorder wrote `count` lines.
	std::vector<std::string> Recorded(size_t count)
	{
		EXPECT_TRUE(bwtest::WaitUntil([&] { return Lines(fLog).size() >= count; }, 20.0))
		        << "the recorder wrote " << Lines(fLog).size() << " lines";
		return Lines(fLog);
	}

	std::string fLog;
	std::string fRecorderPath;
	std::string fDocument;
	std::unique_ptr<bwtest::ServerHarness> fServer;
};

TEST_F(Clicks, OnlyThePrimaryButtonAloneDismisses)
{
	struct Case {
		int32 buttons;
		bool dismissed;
	} cases[] = {{2, false}, {4, false},  {3, false}, {5, false},
	             {0, false}, {-1, false}, {1, true}};
	InfoView* view = Show(Notice("click me"));
	for (const Case& test : cases) {
		SCOPED_TRACE(test.buttons);
		std::string out = Click(view, BPoint(20, 5), test.buttons);
		EXPECT_EQ(fServer->CountNotices(), test.dismissed ? 0 : 1);
		if (!test.dismissed) {
			EXPECT_EQ(out, "");
		}
	}
}

TEST_F(Clicks, CloseBoxOnlyDismisses)
{
	// The area is the bounds inset by 2, its left 10 from its right and its
	// bottom 10 below its top; its border counts.
	struct Case {
		float fromRight, y;
		bool inCloseBox;
	} cases[] = {{12, 2, true},     {2, 12, true},    {7, 7, true},  {12.5f, 5, false},
	             {2, 12.5f, false}, {1.5f, 5, false}, {40, 5, false}};
	for (const Case& test : cases) {
		SCOPED_TRACE(std::to_string(test.fromRight) + "," + std::to_string(test.y));
		InfoView* view = Show(Notice("box"));
		BRect bounds = Bounds(view);
		std::string out = Click(view, BPoint(bounds.right - test.fromRight, test.y), 1);
		EXPECT_EQ(fServer->CountNotices(), 0);
		// Outside the box the (empty) actions run: the launch line shows it.
		EXPECT_EQ(out, test.inCloseBox ? "" : "Launching \n");
	}
}

TEST_F(Clicks, SecondClickBeforeTheRemovalRunsTheActionsAgain)
{
	InfoView* first = Show(Notice("twice"));
	Show(Notice("other"));
	BPoint where;
	fServer->Locked([&] { where = first->ConvertToWindow(BPoint(20, 5)); });
	BMessage down(B_MOUSE_DOWN);
	down.AddPoint("where", where);
	down.AddInt32("buttons", 1);
	testing::internal::CaptureStdout();
	// Both queued before the first click's removal request: the window
	// cannot handle the first while this thread holds its lock.
	fServer->Locked([&] {
		BMessenger(fServer->Window()).SendMessage(&down);
		BMessenger(fServer->Window()).SendMessage(&down);
	});
	for (int i = 0; i < 3; i++)
		fServer->SyncWindow();
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Launching \nLaunching \n");
	// The second removal request names a notice that is gone: ignored.
	EXPECT_EQ(fServer->StackTitles(), (std::vector<std::string>{"other"}));
}

TEST_F(Clicks, AppWithArgumentsAndMessages)
{
	BMessage notice = Notice("app");
	notice.AddString(kOnClickAppField, kRecorder);
	notice.AddString(kOnClickArgvField, "a");
	notice.AddString(kOnClickArgvField, "b");
	for (const char* name : {"one", "two", "three"}) {
		entry_ref ref = Ref(Root() + "/" + std::string(name));
		notice.AddRef(kOnClickRefField, &ref);
	}
	for (const char* tag : {"first", "second"}) {
		BMessage carried('tstM');
		carried.AddString("tag", tag);
		notice.AddMessage(kOnClickMsgField, &carried);
	}
	InfoView* view = Show(notice);
	std::string out = Click(view, BPoint(20, 5), 1);
	EXPECT_EQ(out, "");
	EXPECT_EQ(fServer->CountNotices(), 0);
	// In the launch list's order: the refs, the command line, the messages.
	EXPECT_EQ(Recorded(4),
	          (std::vector<std::string>{
	                  "refs " + Root() + "/one|" + Root() + "/two|" + Root() + "/three",
	                  "argv 3 " + fRecorderPath + "|a|b",
	                  "message tstM first",
	                  "message tstM second",
	          }));
}

TEST_F(Clicks, FileOpensWithItsPreferredApplication)
{
	BMessage notice = Notice("file");
	entry_ref document = Ref(fDocument);
	notice.AddRef(kOnClickFileField, &document);
	InfoView* view = Show(notice);
	std::string out = Click(view, BPoint(20, 5), 1);
	EXPECT_EQ(out, "File to launch for document.txt is click-recorder\nLaunching document.txt\n");
	EXPECT_EQ(fServer->CountNotices(), 0);
	std::vector<std::string> lines = Recorded(2);
	// The document reaches its application; the command line names only
	// the application.
	EXPECT_NE(std::find(lines.begin(), lines.end(), "refs " + fDocument), lines.end());
	EXPECT_NE(std::find(lines.begin(), lines.end(), "argv 1 " + fRecorderPath), lines.end());
}

TEST_F(Clicks, AppAndFileTogetherLaunchTheApp)
{
	// The file only names the first argument (its preferred application).
	std::string markdown = Root() + "/notes.md";
	Write(markdown, "# notes\n");
	BMessage notice = Notice("both");
	notice.AddString(kOnClickAppField, kRecorder);
	entry_ref file = Ref(markdown);
	notice.AddRef(kOnClickFileField, &file);
	InfoView* view = Show(notice);
	std::string out = Click(view, BPoint(20, 5), 1);
	EXPECT_EQ(out, "File to launch for notes.md is true\n");
	EXPECT_EQ(Recorded(1), (std::vector<std::string>{"argv 1 /bin/true"}));
	EXPECT_EQ(fServer->CountNotices(), 0);
}

TEST_F(Clicks, MissingApplicationStillDismisses)
{
	BMessage notice = Notice("nobody");
	notice.AddString(kOnClickAppField, "application/x-vnd.nobody-installed-this");
	notice.AddString(kOnClickArgvField, "ignored");
	InfoView* view = Show(notice);
	EXPECT_EQ(Click(view, BPoint(20, 5), 1), "");
	EXPECT_EQ(fServer->CountNotices(), 0);
	EXPECT_TRUE(Lines(fLog).empty());
}

TEST_F(Clicks, AnApplicationSlowToComeUpLeavesTheWindowServing)
{
	// The recorder waits for the FIFO before it serves; the test opens it
	// only after the window has taken the next notice, so a click that
	// waited for the application would never let the window go on.
	std::string hold = Root() + "/hold";
	ASSERT_EQ(mkfifo(hold.c_str(), 0600), 0);
	setenv("CLICK_RECORDER_HOLD", hold.c_str(), 1);
	BMessage notice = Notice("slow");
	notice.AddString(kOnClickAppField, kRecorder);
	notice.AddString(kOnClickArgvField, "a");
	InfoView* view = Show(notice);
	EXPECT_EQ(Click(view, BPoint(20, 5), 1), "");
	unsetenv("CLICK_RECORDER_HOLD");
	EXPECT_EQ(fServer->CountNotices(), 0);
	Show(Notice("next"));
	EXPECT_EQ(fServer->StackTitles(), (std::vector<std::string>{"next"}));
	EXPECT_TRUE(Lines(fLog).empty());

	close(open(hold.c_str(), O_WRONLY | O_CLOEXEC));
	EXPECT_EQ(Recorded(1), (std::vector<std::string>{"argv 2 " + fRecorderPath + "|a"}));
}

} // namespace
