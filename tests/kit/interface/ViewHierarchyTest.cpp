// The view tree: resizing modes, the order and number of FrameResized and
// FrameMoved calls, attach hooks, removal, mouse clicks reaching the right
// view with the current message, and messages passed to the parent, then
// the window.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "InterfaceTestSupport.h"
#include "TestEnvironment.h"

using namespace kit::test;

namespace {

// A view that records its hooks into a shared journal.
class JournalView : public BView {
public:
	// The journal is borrowed and must outlive the view, as the hooks write to it without a check.
	// Passing 0 for the flags leaves out B_FRAME_EVENTS, which makes a view that is resized
	// without an entry.
	JournalView(const char* name, BRect frame, uint32 mode, std::vector<std::string>* journal,
	            uint32 flags = B_FRAME_EVENTS)
	    : BView(frame, name, mode, flags), fJournal(journal)
	{
	}
	// The sizes are BRect widths and heights, right minus left and bottom minus top, so a view 100
	// pixels wide is recorded as 99.
	void FrameResized(float width, float height) override
	{
		fJournal->push_back(std::string(Name()) + " resized " + std::to_string(int(width)) + "x" +
		                    std::to_string(int(height)));
	}
	void FrameMoved(BPoint where) override
	{
		fJournal->push_back(std::string(Name()) + " moved " + std::to_string(int(where.x)) + "," +
		                    std::to_string(int(where.y)));
	}
	void AttachedToWindow() override { fJournal->push_back(std::string(Name()) + " attached"); }
	void AllAttached() override { fJournal->push_back(std::string(Name()) + " all attached"); }
	void DetachedFromWindow() override { fJournal->push_back(std::string(Name()) + " detached"); }
	std::vector<std::string>* fJournal;
};

using Journal = std::vector<std::string>;

} // namespace

struct ModeCase {
	const char* name;
	uint32 mode;
	BRect expected; // the child's frame after the parent grows by 100 x 50
};

class ResizingModeTest : public testing::TestWithParam<ModeCase> {};

// The parent is never attached to a window, so this checks that the resizing modes work on a
// detached tree as well.
TEST_P(ResizingModeTest, ChildFollowsItsParent)
{
	Journal journal;
	BView parent(BRect(0, 0, 199, 99), "parent", B_FOLLOW_NONE, 0);
	auto* child = new JournalView("child", BRect(10, 20, 59, 39), GetParam().mode, &journal);
	parent.AddChild(child);
	parent.ResizeBy(100, 50);
	EXPECT_EQ(child->Frame(), GetParam().expected);
}

// The same with the mode given after the child was added, and the parent
// growing one dimension at a time: a change of width alone or of height
// alone still reaches every child that follows it.
TEST_P(ResizingModeTest, ChildFollowsWithAModeSetOnceAdded)
{
	Journal journal;
	BView parent(BRect(0, 0, 199, 99), "parent", B_FOLLOW_NONE, 0);
	auto* child = new JournalView("child", BRect(10, 20, 59, 39), B_FOLLOW_NONE, &journal);
	parent.AddChild(child);
	// The two resizes add up to the 100 x 50 of the test above, so the same expected frames hold.
	// For "all", the child is (10, 20, 159, 39) after the first and (10, 20, 159, 89) after the
	// second.
	child->SetResizingMode(GetParam().mode);
	parent.ResizeBy(100, 0);
	parent.ResizeBy(0, 50);
	EXPECT_EQ(child->Frame(), GetParam().expected);
}

// The child starts at (10, 20, 59, 39). Following both sides moves only the far edge: right 59 +
// 100 = 159. Following right and bottom shifts the whole frame by (100, 50) to (110, 70, 159, 89).
// Centring shifts it by half the growth, (50, 25), to (60, 45, 109, 64). The names become part of
// the test names, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
        Modes, ResizingModeTest,
        testing::Values(
                ModeCase{"left_top", B_FOLLOW_LEFT | B_FOLLOW_TOP, BRect(10, 20, 59, 39)},
                ModeCase{"none", B_FOLLOW_NONE, BRect(10, 20, 59, 39)},
                ModeCase{"left_right", B_FOLLOW_LEFT_RIGHT, BRect(10, 20, 159, 39)},
                ModeCase{"all", B_FOLLOW_ALL, BRect(10, 20, 159, 89)},
                ModeCase{"right_bottom", B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, BRect(110, 70, 159, 89)},
                ModeCase{"centred", B_FOLLOW_H_CENTER | B_FOLLOW_V_CENTER, BRect(60, 45, 109, 64)},
                ModeCase{"top_bottom", B_FOLLOW_LEFT | B_FOLLOW_TOP_BOTTOM, BRect(10, 20, 59, 89)}),
        [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST(ViewHierarchyTest, FrameResizedFollowsEverySizeChangeParentFirst)
{
	Journal journal;
	JournalView parent("parent", BRect(0, 0, 199, 99), B_FOLLOW_NONE, &journal);
	auto* wide = new JournalView("wide", BRect(2, 2, 197, 20), B_FOLLOW_LEFT_RIGHT, &journal);
	auto* fixed =
	        new JournalView("fixed", BRect(2, 30, 50, 40), B_FOLLOW_LEFT | B_FOLLOW_TOP, &journal);
	auto* quiet = new JournalView("quiet", BRect(2, 50, 197, 60), B_FOLLOW_LEFT_RIGHT, &journal, 0);
	auto* inner = new JournalView("inner", BRect(0, 0, 195, 5), B_FOLLOW_LEFT_RIGHT, &journal);
	parent.AddChild(wide);
	parent.AddChild(fixed);
	parent.AddChild(quiet);
	wide->AddChild(inner);

	// The parent's width grows from 199 to 299, so "wide" goes from 195 to 295 and "inner" follows
	// it by the same 100. "fixed" has frame events on but keeps its size, so it must leave no
	// entry.
	parent.ResizeTo(299, 99);
	EXPECT_EQ(journal,
	          (Journal{"parent resized 299x99", "wide resized 295x18", "inner resized 295x5"}));
	EXPECT_EQ(quiet->Frame().Width(), 295); // resized without a hook (no B_FRAME_EVENTS)

	journal.clear();
	parent.ResizeTo(299, 99); // no change, no hook
	wide->ResizeTo(295, 18);
	EXPECT_TRUE(journal.empty());

	// Shrinking works by the same difference: "wide" loses 195, and so does "inner", from 295 to
	// 100. The move adds no entry for "inner", because its frame is relative to its parent and
	// stays the same.
	wide->ResizeTo(100, 18); // a direct resize calls the hook too
	wide->MoveTo(5, 5);
	EXPECT_EQ(journal, (Journal{"wide resized 100x18", "inner resized 100x5", "wide moved 5,5"}));
}

TEST(ViewHierarchyTest, WindowResizeReachesViewsThroughTheirModes)
{
	// Declared before the window and so destroyed after it: a hook called while the window quits
	// still has a journal to write to.
	Journal journal;
	TestWindow window(BRect(10, 10, 309, 109));
	auto* all = new JournalView("all", BRect(0, 0, 299, 99), B_FOLLOW_ALL, &journal);
	auto* row = new JournalView("row", BRect(2, 10, 297, 30), B_FOLLOW_LEFT_RIGHT, &journal);
	all->AddChild(row);
	window.Add(all);
	window->Lock();
	// Drops the entries made by attaching and showing, so that only the effects of the resize are
	// compared.
	journal.clear();
	// The width goes from 299 to 399 and the height from 99 to 149. "row" follows the width alone:
	// its right edge moves from 297 to 397 and its height stays 20.
	window->ResizeTo(399, 149);
	window->Unlock();
	EXPECT_EQ(window->Bounds(), BRect(0, 0, 399, 149));
	EXPECT_EQ(window->Frame(), BRect(10, 10, 409, 159));
	EXPECT_EQ(row->Frame(), BRect(2, 10, 397, 30));
	EXPECT_EQ(journal, (Journal{"all resized 399x149", "row resized 395x20"}));
}

TEST(ViewHierarchyTest, AttachingAndRemovingCallTheHooksAndKeepTheTree)
{
	Journal journal;
	TestWindow window;
	auto* parent = new JournalView("parent", BRect(0, 0, 99, 99), B_FOLLOW_NONE, &journal);
	auto* child = new JournalView("child", BRect(0, 0, 9, 9), B_FOLLOW_NONE, &journal);
	// The child joins while its parent has no window, so it has none either and no attach hook may
	// run yet. Adding the parent then attaches both: "attached" runs from the parent down, "all
	// attached" from the child up.
	parent->AddChild(child);
	EXPECT_EQ(child->Window(), nullptr);
	window.Add(parent);
	EXPECT_EQ(journal, (Journal{"parent attached", "child attached", "child all attached",
	                            "parent all attached"}));
	window->Lock();
	EXPECT_EQ(child->Window(), window.Get());
	EXPECT_EQ(child->Parent(), parent);
	EXPECT_EQ(window->FindView("child"), child);
	EXPECT_EQ(child->Looper(), window.Get());
	journal.clear();
	EXPECT_TRUE(child->RemoveSelf());
	// A second removal finds no parent and returns false. It must not call the detach hook again,
	// hence the single journal entry below.
	EXPECT_FALSE(child->RemoveSelf());
	EXPECT_EQ(journal, (Journal{"child detached"}));
	EXPECT_EQ(child->Window(), nullptr);
	EXPECT_EQ(child->Parent(), nullptr);
	EXPECT_EQ(parent->CountChildren(), 0);
	window->Unlock();
	// Once removed, the child no longer belongs to the tree, so the test has to delete it itself.
	delete child;
}

namespace {

// Records clicks with what the window's current message carried.
class ClickView : public BView {
public:
	ClickView(const char* name, BRect frame) : BView(frame, name, B_FOLLOW_NONE, 0) {}
	// Runs in the window's thread, so the results are stored before the signal; the test reads
	// them only after waiting for it. A value of -1 means there was no current message or no
	// "buttons" field, while 0 is the state before any click.
	void MouseDown(BPoint where) override
	{
		fWhere = where;
		BMessage* current = Window()->CurrentMessage();
		fButtons = current ? current->GetInt32("buttons", -1) : -1;
		fClicked.Signal();
	}
	BPoint fWhere;
	int32 fButtons = 0;
	Event fClicked;
};

} // namespace

TEST(ViewHierarchyTest, AClickReachesTheDeepestViewWithTheCurrentMessage)
{
	TestWindow window;
	auto* outer = new ClickView("outer", BRect(10, 10, 109, 109));
	auto* inner = new ClickView("inner", BRect(20, 30, 59, 69));
	outer->AddChild(inner);
	window.Add(outer);

	BMessage click(B_MOUSE_DOWN);
	// Posted in window coordinates. The origin of "inner" is (10, 10) + (20, 30) = (30, 40) in the
	// window, so (35, 45) arrives as (5, 5).
	click.AddPoint("where", BPoint(35, 45)); // inner's (5, 5)
	click.AddInt32("buttons", B_SECONDARY_MOUSE_BUTTON | B_TERTIARY_MOUSE_BUTTON);
	ASSERT_EQ(window->PostMessage(&click), B_OK);
	ASSERT_TRUE(inner->fClicked.Wait());
	EXPECT_EQ(inner->fWhere, BPoint(5, 5));
	EXPECT_EQ(inner->fButtons, 6);

	BMessage edge(B_MOUSE_DOWN);
	// Column 109 is the last one of "outer", as edges are inclusive: 109 - 10 = 99. "inner" covers
	// x 30 to 69 and y 40 to 79 in the window, so the click stays with "outer".
	edge.AddPoint("where", BPoint(109, 10)); // outer's right top edge pixel
	edge.AddInt32("buttons", B_PRIMARY_MOUSE_BUTTON);
	ASSERT_EQ(window->PostMessage(&edge), B_OK);
	ASSERT_TRUE(outer->fClicked.Wait());
	EXPECT_EQ(outer->fWhere, BPoint(99, 0));
	EXPECT_EQ(outer->fButtons, 1);
}

namespace {

class Relay : public BView {
public:
	Relay(const char* name, uint32 claims) : BView(BRect(0, 0, 9, 9), name, 0, 0), fClaims(claims)
	{
	}
	// Takes only the message code it claims. The call to the base class is what sends anything
	// else on to the parent, so leaving it out would end the chain here.
	void MessageReceived(BMessage* message) override
	{
		if (message->what == fClaims) {
			fSeen = Name();
			fDone->Signal();
			return;
		}
		BView::MessageReceived(message);
	}
	uint32 fClaims;
	std::string fSeen;
	// Borrowed, and used without a null check when the claimed message arrives, so it must be set
	// before such a message can be delivered.
	Event* fDone = nullptr;
};

// The end of the chain: it signals when a message that no view claimed gets this far.
class RelayWindow : public BWindow {
public:
	RelayWindow() : BWindow(BRect(0, 0, 99, 99), "relay", B_BORDERED_WINDOW, 0) {}
	void MessageReceived(BMessage* message) override
	{
		if (message->what == 'wind') {
			fDone.Signal();
			return;
		}
		BWindow::MessageReceived(message);
	}
	Event fDone;
};

} // namespace

TEST(ViewHierarchyTest, UnhandledMessagesGoToTheParentThenTheWindow)
{
	auto* window = new RelayWindow;
	auto* parent = new Relay("parent", 'prnt');
	auto* child = new Relay("child", 'chld');
	Event parentDone, childDone;
	parent->fDone = &parentDone;
	child->fDone = &childDone;
	parent->AddChild(child);
	window->AddChild(parent);
	window->Show();

	// The child is named as the target, so delivery starts there. Its empty fSeen shows that it
	// passed the message on rather than taking it.
	ASSERT_EQ(window->PostMessage('prnt', child), B_OK);
	ASSERT_TRUE(parentDone.Wait());
	EXPECT_EQ(parent->fSeen, "parent");
	EXPECT_TRUE(child->fSeen.empty());

	// Neither view claims this code, so it must pass through child and parent to reach the window.
	ASSERT_EQ(window->PostMessage('wind', child), B_OK);
	EXPECT_TRUE(window->fDone.Wait());

	// Quit must be called with the window locked. It also destroys the window and its views, so
	// none of these pointers may be used afterwards.
	ASSERT_TRUE(window->Lock());
	window->Quit();
}
