// Stacking and placement: the column of notices newest on top, the window
// sized to it and put beside the desktop panel for all six panel locations,
// hidden with its last notice, and following a changed width setting.
#include <gtest/gtest.h>

#include <cstdlib>

#include <Node.h>
#include <Window.h>

#include "BorderView.h"
#include "InfoView.h"
#include "InfoWindow.h"
#include "ServerHarness.h"
#include "Settings.h"

using namespace Bellwether;
using bwtest::Notice;

namespace {

struct PlacementCase {
	const char* name;
	const char* deskbar; // KIT_DESKBAR
	float x;             // expected left edge
	float y;             // expected top edge, plus yPerHeight * window height
	float yPerHeight;
};

void PrintTo(const PlacementCase& c, std::ostream* os)
{
	*os << c.name;
}

class ServerPlacement : public testing::TestWithParam<PlacementCase> {};

TEST_P(ServerPlacement, BesideTheDeskbar)
{
	const PlacementCase& c = GetParam();
	setenv("KIT_DESKBAR", c.deskbar, 1);
	bwtest::ServerHarness server;
	server.SendToApp(Notice("One"));
	server.Settle();
	server.Locked([&] {
		InfoWindow* window = server.Window();
		const BRect frame = window->Frame();
		EXPECT_FALSE(window->IsHidden());
		EXPECT_FLOAT_EQ(frame.Width(), 300.0f);
		EXPECT_FLOAT_EQ(frame.left, c.x);
		EXPECT_FLOAT_EQ(frame.top, c.y + c.yPerHeight * frame.Height());
	});
}

// Width 300: a panel ending at x = 1279 puts the window's left edge at 979.
INSTANTIATE_TEST_SUITE_P(
        SixLocations, ServerPlacement,
        testing::Values(PlacementCase{"Top", "top:0,0,1279,23", 979, 23, 0},
                        PlacementCase{"Bottom", "bottom:0,776,1279,799", 979, 776, -1},
                        PlacementCase{"LeftTop", "left-top:0,0,159,59", 159, 0, 0},
                        PlacementCase{"RightTop", "right-top:1120,0,1279,59", 820, 0, 0},
                        PlacementCase{"LeftBottom", "left-bottom:0,740,159,799", 159, 799, -1},
                        PlacementCase{"RightBottom", "right-bottom:1120,740,1279,799", 820, 799,
                                      -1}),
        [](const testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

TEST(ServerStacking, NewestOnTopInOneColumnInsideTheFrame)
{
	bwtest::ServerHarness server;
	server.SendToApp(Notice("A", "a short one"));
	server.SendToApp(Notice("B", "a longer text that will need more than one line to be shown "
	                             "in a notice of the usual width"));
	server.SendToApp(Notice("C", "short"));
	server.Settle();
	EXPECT_EQ(server.StackTitles(), (std::vector<std::string>{"C", "B", "A"}));

	server.Locked([&] {
		InfoWindow* window = server.Window();
		float titleWidth, titleHeight;
		window->Border()->GetPreferredSize(&titleWidth, &titleHeight);
		float top = titleHeight - 2.0f;
		for (int32 i = window->CountInfoViews() - 1; i >= 0; i--) {
			InfoView* view = window->InfoViewAt(i);
			float width, height;
			view->GetPreferredSize(&width, &height);
			const BRect frame = view->Frame();
			EXPECT_FLOAT_EQ(frame.left, 2.0f);
			EXPECT_FLOAT_EQ(frame.right, 298.0f);
			EXPECT_FLOAT_EQ(frame.top, top);
			EXPECT_FLOAT_EQ(frame.Height(), height);
			top = frame.bottom + 1.0f;
		}
		// The frame's bottom line runs just below the last notice.
		EXPECT_FLOAT_EQ(window->Bounds().Height(), window->InfoViewAt(0)->Frame().bottom + 2.0f);
	});
}

TEST(ServerStacking, StackedPlacedAndShownOnceTheAnswerIsIn)
{
	// The window answers before it re-stacks: in the same handling, or
	// (when more messages wait) through a request queued before the answer.
	// Whatever the sender asks the window after the answer (here one
	// message, then the window's lock, without waiting for the window to
	// settle) finds the new notice on top of the column and the window
	// shown beside the panel.
	setenv("KIT_DESKBAR", "right-top:1120,0,1279,59", 1);
	bwtest::ServerHarness server;
	for (const char* title : {"A", "B"}) {
		BMessage reply = server.SendToApp(Notice(title));
		ASSERT_EQ(reply.GetInt32(kErrorField, -1), 0);
		server.SyncWindow();
		server.Locked([&] {
			InfoWindow* window = server.Window();
			EXPECT_FALSE(window->IsHidden());
			EXPECT_FLOAT_EQ(window->Frame().left, 820.0f);
			EXPECT_FLOAT_EQ(window->Frame().top, 0.0f);
			float titleWidth, titleHeight;
			window->Border()->GetPreferredSize(&titleWidth, &titleHeight);
			const int32 newest = window->CountInfoViews() - 1;
			EXPECT_EQ(window->InfoViewAt(newest)->Title(), title);
			float top = titleHeight - 2.0f;
			for (int32 i = newest; i >= 0; i--) {
				const BRect frame = window->InfoViewAt(i)->Frame();
				EXPECT_FLOAT_EQ(frame.top, top) << i;
				top = frame.bottom + 1.0f;
			}
			EXPECT_FLOAT_EQ(window->Bounds().Height(),
			                window->InfoViewAt(0)->Frame().bottom + 2.0f);
		});
	}
}

TEST(ServerStacking, HidesWithTheLastNoticeAndKeepsItsSize)
{
	bwtest::ServerHarness server;
	server.SendToApp(Notice("Only"));
	server.Settle();
	BRect shown;
	BMessage removal;
	server.Locked([&] {
		shown = server.Window()->Frame();
		removal = server.Window()->InfoViewAt(0)->RemovalMessage();
	});
	BMessenger(server.Window()).SendMessage(&removal);
	server.Settle();
	server.Locked([&] {
		EXPECT_TRUE(server.Window()->IsHidden());
		EXPECT_EQ(server.Window()->Frame(), shown);
	});

	server.SendToApp(Notice("Again"));
	server.Settle();
	server.Locked([&] {
		EXPECT_FALSE(server.Window()->IsHidden());
		EXPECT_EQ(server.Window()->Frame(), shown);
	});
}

TEST(ServerStacking, NewWidthTakesEffectAtTheNextRestack)
{
	bwtest::ServerHarness server;
	server.SendToApp(Notice("Old", "a text long enough to wrap at three hundred pixels, and then "
	                               "some more words to be sure of it"));
	server.Settle();
	float oldHeight = 0;
	server.Locked([&] { oldHeight = server.Window()->InfoViewAt(0)->Frame().Height(); });

	BNode node(bwtest::SettingsPath().c_str());
	const float width = 400.0f;
	node.WriteAttr(kWidthName, B_FLOAT_TYPE, 0, &width, 4);
	ASSERT_TRUE(bwtest::WaitUntil([&] {
		float now = 0;
		server.Locked([&] { now = server.Window()->ViewWidth(); });
		return now == 400.0f;
	}));
	// Nothing moves until the next change.
	server.Locked([&] { EXPECT_FLOAT_EQ(server.Window()->Bounds().Width(), 300.0f); });

	server.SendToApp(Notice("New"));
	server.Settle();
	server.Locked([&] {
		InfoWindow* window = server.Window();
		EXPECT_FLOAT_EQ(window->Bounds().Width(), 400.0f);
		for (int32 i = 0; i < window->CountInfoViews(); i++)
			EXPECT_FLOAT_EQ(window->InfoViewAt(i)->Frame().Width(), 396.0f);
		// The old notice re-wrapped to the wider room.
		EXPECT_LT(window->InfoViewAt(0)->Frame().Height(), oldHeight);
	});
}

// Every notice from the top down: under the title strip or right under the
// newer one, across the frame, as tall as it wants to be now.
void ExpectColumn(bwtest::ServerHarness& server, const char* step)
{
	server.Locked([&] {
		InfoWindow* window = server.Window();
		float titleWidth, titleHeight;
		window->Border()->GetPreferredSize(&titleWidth, &titleHeight);
		float top = titleHeight - 2.0f;
		for (int32 i = window->CountInfoViews() - 1; i >= 0; i--) {
			InfoView* view = window->InfoViewAt(i);
			float width, height;
			view->GetPreferredSize(&width, &height);
			const BRect frame = view->Frame();
			EXPECT_FLOAT_EQ(frame.left, 2.0f) << step << ", notice " << i;
			EXPECT_FLOAT_EQ(frame.top, top) << step << ", notice " << i;
			EXPECT_FLOAT_EQ(frame.Height(), height) << step << ", notice " << i;
			top = frame.bottom + 1.0f;
		}
	});
}

BMessage NoticeWithID(const char* title, const char* content, const char* id)
{
	BMessage message = Notice(title, content);
	message.AddString(kMessageIDField, id);
	return message;
}

// Whatever changes between two re-stacks (a notice gone from the middle,
// the oldest replaced, one laid out longer or shorter), each notice ends
// where and as tall as a fresh stacking would put it.
TEST(ServerStacking, EveryChangeLeavesTheColumnAsAFreshStackingWould)
{
	const char* kLong = "a longer text that will need more than one line to be shown in a "
	                    "notice of the usual width, and then a few words more";
	bwtest::ServerHarness server;
	server.SendToApp(NoticeWithID("A", "short", "a"));
	server.SendToApp(Notice("B", kLong));
	server.SendToApp(Notice("C", "short"));
	server.SendToApp(Notice("D", kLong));
	server.SendToApp(Notice("E", "short"));
	server.Settle();
	ExpectColumn(server, "five notices");

	// A notice in the middle leaves; a new one may take its place in memory.
	BMessage removal;
	server.Locked([&] { removal = server.Window()->InfoViewAt(2)->RemovalMessage(); });
	BMessenger(server.Window()).SendMessage(&removal);
	server.SendToApp(Notice("F", kLong));
	server.Settle();
	EXPECT_EQ(server.StackTitles(), (std::vector<std::string>{"F", "E", "D", "B", "A"}));
	ExpectColumn(server, "the middle one gone, one more on top");

	// The oldest is replaced: the new one goes on top.
	server.SendToApp(NoticeWithID("A2", kLong, "a"));
	server.Settle();
	EXPECT_EQ(server.StackTitles(), (std::vector<std::string>{"A2", "F", "E", "D", "B"}));
	ExpectColumn(server, "the oldest replaced");

	// An older notice gets a longer text (as a scripting request gives it),
	// then a shorter one: it wants another height each time.
	server.Locked([&] { server.Window()->InfoViewAt(2)->SetText("App", "E", kLong); });
	server.Settle();
	ExpectColumn(server, "a notice laid out longer");
	server.Locked([&] { server.Window()->InfoViewAt(2)->SetText("App", "E", "short"); });
	server.Settle();
	ExpectColumn(server, "and shorter again");

	// The newest leaves.
	server.Locked([&] { removal = server.Window()->InfoViewAt(4)->RemovalMessage(); });
	BMessenger(server.Window()).SendMessage(&removal);
	server.Settle();
	EXPECT_EQ(server.StackTitles(), (std::vector<std::string>{"F", "E", "D", "B"}));
	ExpectColumn(server, "the newest gone");
}

} // namespace

namespace {

TEST(ServerStacking, WorkspaceSwitchReplacesTheWindow)
{
	setenv("KIT_DESKBAR", "right-top:1120,0,1279,59", 1);
	bwtest::ServerHarness server;
	server.SendToApp(Notice("Here"));
	server.Settle();
	// The panel moves; nothing happens until a workspace is activated.
	setenv("KIT_DESKBAR", "left-top:0,0,159,59", 1);
	BMessage leaving(B_WORKSPACE_ACTIVATED);
	leaving.AddInt32("workspace", 0);
	leaving.AddBool("active", false);
	BMessenger(server.Window()).SendMessage(&leaving);
	server.Settle();
	server.Locked([&] { EXPECT_FLOAT_EQ(server.Window()->Frame().left, 820.0f); });

	BMessage arriving(B_WORKSPACE_ACTIVATED);
	arriving.AddInt32("workspace", 1);
	arriving.AddBool("active", true);
	BMessenger(server.Window()).SendMessage(&arriving);
	server.Settle();
	server.Locked([&] { EXPECT_FLOAT_EQ(server.Window()->Frame().left, 159.0f); });
}

} // namespace

namespace {

// A column far taller than the 800-pixel screen beside a panel.
struct CutCase {
	const char* name;
	const char* deskbar; // KIT_DESKBAR
	float room;          // the window's bounds height once cut
	bool anchoredBelow;  // the window's top is `edge` (else its bottom is)
	float edge;
};

void PrintTo(const CutCase& c, std::ostream* os)
{
	*os << c.name;
}

class ServerCut : public testing::TestWithParam<CutCase> {};

BMessage RedNotice(int i)
{
	BMessage notice = Notice(("N" + std::to_string(i)).c_str(), "a notice");
	notice.AddInt8(kTypeField, Error);
	notice.AddInt32(kTimeoutField, 0);
	return notice;
}

TEST_P(ServerCut, ShowsTheNewestInTheRoomBesideThePanel)
{
	const CutCase& c = GetParam();
	setenv("KIT_DESKBAR", c.deskbar, 1);
	bwtest::ServerHarness server;
	const int kNotices = 40;
	for (int i = 0; i < kNotices; i++)
		server.SendToWindow(RedNotice(i));
	server.Settle();

	float columnHeight = 0;
	server.Locked([&] {
		InfoWindow* window = server.Window();
		const BRect frame = window->Frame();
		EXPECT_FLOAT_EQ(window->Bounds().Height(), c.room);
		EXPECT_FLOAT_EQ(c.anchoredBelow ? frame.top : frame.bottom, c.edge);
		EXPECT_GE(frame.top, 0.0f);
		EXPECT_LE(frame.bottom, 799.0f);
		EXPECT_FLOAT_EQ(frame.Width(), 300.0f);
		// The column keeps its stacking: the newest right under the title,
		// wholly inside the window; the oldest lies beyond the window's edge.
		float titleWidth, titleHeight;
		window->Border()->GetPreferredSize(&titleWidth, &titleHeight);
		const BRect newest = window->InfoViewAt(kNotices - 1)->Frame();
		EXPECT_FLOAT_EQ(newest.top, titleHeight - 2.0f);
		EXPECT_LT(newest.bottom, window->Bounds().bottom);
		EXPECT_GT(window->InfoViewAt(0)->Frame().top, window->Bounds().bottom);
		// The frame view keeps the whole column's height.
		columnHeight = window->Border()->Bounds().Height();
		EXPECT_FLOAT_EQ(columnHeight, window->InfoViewAt(0)->Frame().bottom + 2.0f);
	});

	// The last row shows a notice, not the frame's bottom line.
	std::unique_ptr<BBitmap> pixels = server.Pixels();
	ASSERT_TRUE(pixels);
	const uint8* last = static_cast<const uint8*>(pixels->Bits()) +
	                    static_cast<int64>(pixels->Bounds().IntegerHeight()) * pixels->BytesPerRow();
	const int x = 250;
	EXPECT_EQ(last[x * 4 + 2], 255); // red
	EXPECT_EQ(last[x * 4 + 1], 0);
	EXPECT_EQ(last[x * 4 + 0], 0);

	// With the oldest gone the column fits again: window and frame agree.
	std::vector<BMessage> removals;
	server.Locked([&] {
		for (int i = 0; i < kNotices - 3; i++)
			removals.push_back(server.Window()->InfoViewAt(i)->RemovalMessage());
	});
	for (BMessage& removal : removals)
		BMessenger(server.Window()).SendMessage(&removal);
	server.Settle();
	server.Locked([&] {
		InfoWindow* window = server.Window();
		EXPECT_LT(window->Bounds().Height(), c.room);
		EXPECT_FLOAT_EQ(window->Border()->Bounds().Height(), window->Bounds().Height());
		EXPECT_FLOAT_EQ(window->Bounds().Height(), window->InfoViewAt(0)->Frame().bottom + 2.0f);
		const BRect frame = window->Frame();
		EXPECT_FLOAT_EQ(c.anchoredBelow ? frame.top : frame.bottom, c.edge);
	});
}

// A screen of 1280 x 800. A bar reserves its rows; a corner block reserves
// nothing, so its column may reach the far edge of the screen.
INSTANTIATE_TEST_SUITE_P(
        Panels, ServerCut,
        testing::Values(CutCase{"Top", "top:0,0,1279,23", 776, true, 23},
                        CutCase{"Bottom", "bottom:0,776,1279,799", 776, false, 776},
                        CutCase{"RightTop", "right-top:1120,0,1279,59", 799, true, 0},
                        CutCase{"LeftBottom", "left-bottom:0,740,159,799", 799, false, 799}),
        [](const testing::TestParamInfo<CutCase>& info) { return info.param.name; });

TEST(ServerStacking, ScreenChangeReplacesTheWindow)
{
	setenv("KIT_DESKBAR", "right-top:1120,0,1279,59", 1);
	bwtest::ServerHarness server;
	server.SendToApp(Notice("Here"));
	server.Settle();
	setenv("KIT_DESKBAR", "left-top:0,0,159,59", 1);
	BMessage changed(B_SCREEN_CHANGED);
	changed.AddRect("frame", BRect(0, 0, 1279, 799));
	BMessenger(server.Window()).SendMessage(&changed);
	server.Settle();
	server.Locked([&] { EXPECT_FLOAT_EQ(server.Window()->Frame().left, 159.0f); });
}

} // namespace
