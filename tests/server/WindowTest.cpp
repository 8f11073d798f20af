// The notification window: which messages it accepts (with its replies),
// replacement by identifier, removal on 'ReVi', and quitting.
#include <gtest/gtest.h>

#include <Window.h>

#include "InfoView.h"
#include "InfoWindow.h"
#include "ServerHarness.h"

using namespace Bellwether;
using bwtest::Notice;
using bwtest::NoticeRequest;

namespace {

// One message and what the window should do with it. make is a function, so the message is built
// inside the running test; shownApp and shownType are compared only for accepted messages.
struct AcceptCase {
	const char* name;
	std::function<BMessage()> make;
	bool accepted;
	const char* shownApp; // the application name the notice shows
	int8 shownType;
};

void PrintTo(const AcceptCase& c, std::ostream* os)
{
	*os << c.name;
}

class ServerAcceptance : public testing::TestWithParam<AcceptCase> {};

TEST_P(ServerAcceptance, RepliesAndShows)
{
	const AcceptCase& c = GetParam();
	bwtest::ServerHarness server;
	BMessage reply = server.SendToApp(c.make());

	int32 error = 1;
	ASSERT_EQ(reply.FindInt32(kErrorField, &error), B_OK);
	// A refusal still carries the error field, and it must leave the notice list empty.
	if (!c.accepted) {
		EXPECT_EQ(reply.what, static_cast<uint32>(B_MESSAGE_NOT_UNDERSTOOD));
		EXPECT_EQ(error, -1);
		EXPECT_EQ(server.CountNotices(), 0);
		return;
	}
	EXPECT_EQ(reply.what, static_cast<uint32>(B_REPLY));
	EXPECT_EQ(error, 0);
	server.Settle();
	server.Locked([&] {
		ASSERT_EQ(server.Window()->CountInfoViews(), 1);
		InfoView* view = server.Window()->InfoViewAt(0);
		EXPECT_STREQ(view->App().String(), c.shownApp);
		EXPECT_EQ(static_cast<int8>(view->Type()), c.shownType);
		// The notice keeps its own copy of the whole message.
		EXPECT_TRUE(view->Details()->HasString(kTitleField));
		EXPECT_FALSE(server.Window()->IsHidden());
	});
}

// Starts from a complete notice and drops one field, so a refusal can be put down to that field
// alone.
BMessage Without(const char* field)
{
	BMessage message = Notice("Title", "Text", "App");
	message.RemoveName(field);
	return message;
}

// The cases fix the rule: title, content and at least one of the two application fields must be
// present. Content that is present but empty passes; NoContent does not.
INSTANTIATE_TEST_SUITE_P(
        Cases, ServerAcceptance,
        testing::Values(
                AcceptCase{"Complete", [] { return Notice("T", "C", "App"); }, true, "App", 0},
                AcceptCase{"NoTitle", [] { return Without(kTitleField); }, false, "", 0},
                AcceptCase{"NoContent", [] { return Without(kContentField); }, false, "", 0},
                AcceptCase{"NeitherAppNorAppTitle", [] { return Without(kAppField); }, false, "",
                           0},
                AcceptCase{"EmptyContent", [] { return Notice("T", "", "App"); }, true, "App", 0},
                AcceptCase{"AppTitleAlone",
                           [] {
	                           BMessage m = Without(kAppField);
	                           m.AddString(kAppTitleField, "Second name");
	                           return m;
                           },
                           true, "Second name", 0},
                AcceptCase{"AppWinsOverAppTitle",
                           [] {
	                           BMessage m = Notice("T", "C", "First");
	                           m.AddString(kAppTitleField, "Second");
	                           return m;
                           },
                           true, "First", 0},
                AcceptCase{"TitleOfWrongTypeIsAbsent",
                           [] {
	                           BMessage m = Without(kTitleField);
	                           // The name is there again but holds an int32, so a lookup by name
	                           // alone would find it; the title has to be found as a string.
	                           m.AddInt32(kTitleField, 5);
	                           return m;
                           },
                           false, "", 0},
                AcceptCase{"TypeAsInt32IsInformation",
                           [] {
	                           BMessage m = Notice("T", "C", "App");
	                           // The type counts only as an int8; the 2 sent as int32 is passed
	                           // over and the notice shows type 0.
	                           m.AddInt32(kTypeField, 2);
	                           return m;
                           },
                           true, "App", 0},
                AcceptCase{"TypeOutsideTheFourTravelsUnchanged",
                           [] {
	                           BMessage m = Notice("T", "C", "App");
	                           m.AddInt8(kTypeField, 7);
	                           return m;
                           },
                           true, "App", 7}),
        [](const testing::TestParamInfo<AcceptCase>& info) { return info.param.name; });

// Adds the identifier field even when id is empty, which is not the same as sending a notice
// without the field: the replacement tests depend on the difference.
BMessage WithID(const char* title, const char* id)
{
	BMessage message = Notice(title);
	message.AddString(kMessageIDField, id);
	return message;
}

TEST(ServerReplacement, SameIdentifierReplacesAndGoesOnTop)
{
	bwtest::ServerHarness server;
	server.SendToApp(WithID("A", "a"));
	server.SendToApp(Notice("B"));
	server.SendToApp(Notice("C"));
	// StackTitles runs from the top of the stack, so the newest notice comes first.
	EXPECT_EQ(server.StackTitles(), (std::vector<std::string>{"C", "B", "A"}));

	BMessage reply = server.SendToApp(WithID("A2", "a"));
	EXPECT_EQ(reply.what, static_cast<uint32>(B_REPLY));
	// A2 does not take over A's place at the bottom; C and B keep their order beneath it.
	EXPECT_EQ(server.StackTitles(), (std::vector<std::string>{"A2", "C", "B"}));

	// An identifier no notice has adds a notice; case counts.
	server.SendToApp(WithID("D", "A"));
	EXPECT_EQ(server.CountNotices(), 4);
}

TEST(ServerReplacement, EmptyIdentifierReplacesTheEarliestWithoutOne)
{
	bwtest::ServerHarness server;
	server.SendToApp(WithID("Named", "x"));
	server.SendToApp(Notice("First"));
	server.SendToApp(Notice("Second"));
	// Second, sent without the field, was added beside First, while this message has the field
	// with an empty string and so replaces. Notices without an identifier match the empty one, and
	// the earliest of them, First, goes; Named is left alone.
	server.SendToApp(WithID("Empty", ""));
	EXPECT_EQ(server.StackTitles(), (std::vector<std::string>{"Empty", "Second", "Named"}));
}

TEST(ServerReplacement, OnlyOneNoticeIsReplaced)
{
	bwtest::ServerHarness server;
	server.SendToApp(Notice("First"));
	server.SendToApp(Notice("Second"));
	// Both have the empty identifier; only the earliest goes.
	server.SendToApp(WithID("Third", ""));
	// Third replaced First, which leaves Second and then Third by age. Now Second is the earliest
	// match, so it goes and Third stays.
	server.SendToApp(WithID("Fourth", ""));
	EXPECT_EQ(server.StackTitles(), (std::vector<std::string>{"Fourth", "Third"}));
}

TEST(ServerAnswer, WhatTheSenderAsksRightAfterTheAnswerSeesTheNotice)
{
	// The window answers before it makes, adds and stacks the notice (and
	// before it removes the one replaced), all in the same handling: the
	// sender's next request, sent the moment the answer is in, already
	// finds the list as the notice left it.
	bwtest::ServerHarness server;
	BMessage created = NoticeRequest(B_CREATE_PROPERTY, nullptr);
	created.AddString(kTitleField, "Made");
	created.AddString(kContentField, "by scripting");
	created.AddString(kAppField, "App");
	struct Step {
		BMessage message;
		std::vector<std::string> titles; // by index, earliest first
	};
	// Titles are listed by index, the reverse of StackTitles: after A2 replaces A the indices give
	// B, A2, since a replacement joins at the end.
	const Step steps[] = {
	        {WithID("A", "a"), {"A"}},
	        {Notice("B"), {"A", "B"}},
	        {WithID("A2", "a"), {"B", "A2"}},
	        {created, {"B", "A2", "Made"}},
	};
	testing::internal::CaptureStdout(); // the scripting traces
	for (const Step& step : steps) {
		BMessage answer = server.SendToApp(step.message);
		EXPECT_EQ(answer.GetInt32(kErrorField, -1), 0);
		// No SyncWindow comes between the answer and this request; adding one would hide a window
		// that answers and then does its work in a later message.
		BMessage count = server.SendToApp(NoticeRequest(B_COUNT_PROPERTIES, nullptr));
		EXPECT_EQ(count.GetInt32("result", -1), static_cast<int32>(step.titles.size()));
		for (size_t i = 0; i < step.titles.size(); i++) {
			BMessage title =
			        server.SendToApp(NoticeRequest(B_GET_PROPERTY, "title", static_cast<int32>(i)));
			EXPECT_STREQ(title.GetString("result", ""), step.titles[i].c_str()) << i;
		}
	}
	testing::internal::GetCapturedStdout();
}

TEST(ServerRemoval, ReViRemovesOnceAndIgnoresWhatItDoesNotHold)
{
	bwtest::ServerHarness server;
	server.SendToApp(Notice("Stays"));
	server.SendToApp(Notice("Goes"));
	BMessage removal;
	// Taken while the view exists and copied out, so it can still be sent after the view is gone.
	server.Locked([&] { removal = server.Window()->InfoViewAt(1)->RemovalMessage(); });

	BMessenger(server.Window()).SendMessage(&removal);
	BMessenger(server.Window()).SendMessage(&removal); // a second click
	BMessage noView(kRemoveView);
	BMessenger(server.Window()).SendMessage(&noView);
	BMessage stranger(kRemoveView);
	// Points at the harness, which is no notice; the request may only be matched against the
	// window's own list.
	stranger.AddPointer(kViewField, &server);
	BMessenger(server.Window()).SendMessage(&stranger);
	server.SyncWindow();
	EXPECT_EQ(server.StackTitles(), (std::vector<std::string>{"Stays"}));
}

// A later view can be allocated at the address of a deleted one, so a removal request is matched
// on address and serial together.
TEST(ServerRemoval, StaleRequestDoesNotTouchALaterNoticeAtTheSameAddress)
{
	bwtest::ServerHarness server;
	server.SendToApp(Notice("Only"));
	BMessage removal;
	server.Locked([&] {
		InfoView* view = server.Window()->InfoViewAt(0);
		removal = view->RemovalMessage();
		// The same address, but the serial of a notice long gone.
		removal.ReplaceInt64(kSerialField, view->Serial() - 1000);
	});
	BMessenger(server.Window()).SendMessage(&removal);
	server.SyncWindow();
	EXPECT_EQ(server.CountNotices(), 1);
}

TEST(ServerRemoval, AnyNoticeLeavesAndTheRestKeepTheirOrder)
{
	bwtest::ServerHarness server;
	for (const char* title : {"A", "B", "C", "D", "E"})
		server.SendToApp(Notice(title));
	std::vector<BMessage> removals;
	BMessage mismatched;
	server.Locked([&] {
		// Requests for C, E and A: from the middle, the end and the front. They are collected
		// before any is sent because indices shift once a notice leaves.
		for (int32 i : {2, 4, 0})
			removals.push_back(server.Window()->InfoViewAt(i)->RemovalMessage());
		// B's serial with D's address names no notice.
		mismatched = server.Window()->InfoViewAt(3)->RemovalMessage();
		mismatched.ReplaceInt64(kSerialField, server.Window()->InfoViewAt(1)->Serial());
	});
	for (BMessage& removal : removals)
		BMessenger(server.Window()).SendMessage(&removal);
	// B and D are both still present when this arrives, so a match on either half alone would
	// remove one of them.
	BMessenger(server.Window()).SendMessage(&mismatched);
	server.SyncWindow();
	std::vector<std::string> titles;
	server.Locked([&] {
		for (int32 i = 0; i < server.Window()->CountInfoViews(); i++)
			titles.push_back(server.Window()->InfoViewAt(i)->Title().String());
	});
	EXPECT_EQ(titles, (std::vector<std::string>{"B", "D"}));
}

TEST(ServerRemoval, ViewForwardsReViToTheWindow)
{
	bwtest::ServerHarness server;
	server.SendToApp(Notice("Goes"));
	InfoView* view = nullptr;
	server.Locked([&] { view = server.Window()->InfoViewAt(0); });
	// Carries neither view nor serial. The window ignores a request without a view, so the view
	// that receives this one has to name itself when it passes it on.
	BMessage request(kRemoveView);
	BMessenger(view).SendMessage(&request);
	server.SyncWindow(); // the view's forward
	server.SyncWindow(); // the window's removal
	EXPECT_EQ(server.CountNotices(), 0);
	server.Settle();
	// With the last notice gone the window hides; the Settle above comes first so that this is not
	// checked too early.
	server.Locked([&] { EXPECT_TRUE(server.Window()->IsHidden()); });
}

TEST(ServerQuit, AskingTheWindowToQuitEndsTheServer)
{
	bwtest::ServerHarness server;
	BMessenger(server.Window()).SendMessage(B_QUIT_REQUESTED);
	// The application's Run returns only because the window asked it to quit.
	EXPECT_TRUE(server.WaitForExit());
}

} // namespace
