// Scripting of the server: the application's "message" property (count,
// create, get and set by index, with the trace lines of each step), the
// window's own route through "Window", and a notice's properties.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <Bitmap.h>
#include <PropertyInfo.h>

#include "Bellwether.h"
#include "InfoView.h"
#include "InfoWindow.h"
#include "ServerHarness.h"
#include "TestEnvironment.h"

using namespace Bellwether;
using bwtest::Notice;

namespace {

// Sends scripting requests to a running server and checks three things against each other: the
// reply, the trace printed on the way, and the state of the notices afterwards. A test first puts
// notices up, builds a request with Request, and passes it to Ask, which returns the reply
// together with the captured output. Where a reply alone would not prove the effect, NoticeAt
// reaches the view itself inside Locked. SetUp makes a fresh harness for each test, so notice
// indexes start again at 0.
class Scripting : public testing::Test {
protected:
	void SetUp() override { fServer = std::make_unique<bwtest::ServerHarness>(); }
	void TearDown() override { fServer.reset(); }

	void AddNotices(std::initializer_list<const char*> titles)
	{
		// The order of the titles matters: the notices are sent one by one, and the first title
		// becomes index 0, the second index 1.
		for (const char* title : titles)
			fServer->SendToApp(Notice(title));
		fServer->Settle();
	}

	// Sends a request to the application and returns its reply; the trace
	// lines printed while it was handled go to `trace`.
	BMessage Ask(BMessage request, std::string* trace = nullptr)
	{
		// The capture opens before the request leaves and closes only after SyncWindow, so lines
		// the window prints up to then still land in the trace.
		testing::internal::CaptureStdout();
		BMessage reply = fServer->SendToApp(request);
		fServer->SyncWindow();
		// The output is fetched even if the caller wants no trace, because this call is what ends
		// the capture. Googletest allows one stdout capture at a time, so the next Ask would abort
		// otherwise, and calls to Ask cannot be nested.
		std::string out = testing::internal::GetCapturedStdout();
		if (trace)
			*trace = out;
		return reply;
	}

	// Leaving `index` at -1 asks for the property without an index. Counting needs that form,
	// while a get in that form is answered as out of range.
	static BMessage Request(uint32 command, const char* property, int32 index = -1)
	{
		return bwtest::NoticeRequest(command, property, index);
	}

	InfoView* NoticeAt(int32 index)
	{
		InfoView* view = nullptr;
		fServer->Locked([&] { view = fServer->Window()->InfoViewAt(index); });
		return view;
	}

	std::unique_ptr<bwtest::ServerHarness> fServer;
};

TEST_F(Scripting, CountsNotices)
{
	std::string trace;
	BMessage none = Ask(Request(B_COUNT_PROPERTIES, nullptr), &trace);
	EXPECT_EQ(none.what, static_cast<uint32>(B_REPLY));
	// The fallback of -1 differs from the expected 0, so a reply that lacks the field cannot pass
	// for an empty count.
	EXPECT_EQ(none.GetInt32("result", -1), 0);
	EXPECT_FALSE(none.HasInt32(kErrorField));
	// The whole trace is compared here, so an extra line fails too. The other tests search for a
	// part of it.
	EXPECT_EQ(trace, "app: looking for property message\nLooking for property message\nMatching "
	                 "specifier..\n");

	AddNotices({"A", "B", "C"});
	EXPECT_EQ(Ask(Request(B_COUNT_PROPERTIES, nullptr)).GetInt32("result", -1), 3);

	// The same through the platform's "Window" property of the application.
	BMessage viaWindow(B_COUNT_PROPERTIES);
	// Specifiers form a stack and the last one added is resolved first. "Window" 0 therefore goes
	// in second: the application picks the window, which then resolves the message property.
	viaWindow.AddSpecifier(kMessageProperty);
	viaWindow.AddSpecifier("Window", int32(0));
	BMessage reply = Ask(viaWindow, &trace);
	EXPECT_EQ(reply.GetInt32("result", -1), 3);
	EXPECT_NE(trace.find("Looking for property message\nMatching specifier..\n"), std::string::npos)
	        << trace;
}

TEST_F(Scripting, GetsByIndexEarliestFirst)
{
	AddNotices({"first", "second", "third"});
	struct Case {
		int32 index;
		const char* property;
		const char* result;
	} cases[] = {
	        {0, "title", "first"},
	        {2, "title", "third"},
	        {1, "content", "text"},
	        {1, "apptitle", "App"},
	};
	// With three notices sent in order, index 2 has to answer "third". AddNotices sets titles
	// only, so "text" and "App" are what the Notice helper fills in by itself.
	for (const Case& test : cases) {
		SCOPED_TRACE(test.index);
		std::string trace;
		BMessage reply = Ask(Request(B_GET_PROPERTY, test.property, test.index), &trace);
		EXPECT_EQ(reply.what, static_cast<uint32>(B_REPLY));
		EXPECT_STREQ(reply.GetString("result", "(none)"), test.result);
		EXPECT_EQ(reply.GetInt32(kErrorField, -1), 0);
		EXPECT_NE(trace.find("Matching specifier..\nFound message\n"), std::string::npos) << trace;
	}
}

TEST_F(Scripting, IndexOutOfRangeIsTracedAndRejected)
{
	AddNotices({"first", "second", "third"});
	// Three notices occupy the indexes 0 to 2, so 3 is the first one past the end and 100 lies far
	// beyond it.
	for (int32 index : {3, 100}) {
		std::string trace;
		BMessage reply = Ask(Request(B_GET_PROPERTY, "title", index), &trace);
		EXPECT_EQ(reply.what, static_cast<uint32>(B_MESSAGE_NOT_UNDERSTOOD));
		EXPECT_FALSE(reply.HasString("result"));
		std::string line = "Index out of range: " + std::to_string(index) + "\n";
		// This has to be an ASSERT because the next check starts its search at the position found
		// here. "PGET" is the four-character code of B_GET_PROPERTY.
		ASSERT_NE(trace.find(line), std::string::npos) << trace;
		// The request itself is dumped after the line.
		EXPECT_NE(trace.find("PGET", trace.find(line)), std::string::npos) << trace;
	}
	// A get with no index at all counts as out of range (-1).
	std::string trace;
	BMessage direct = Ask(Request(B_GET_PROPERTY, "title"), &trace);
	EXPECT_EQ(direct.what, static_cast<uint32>(B_MESSAGE_NOT_UNDERSTOOD));
	EXPECT_NE(trace.find("Index out of range: -1\n"), std::string::npos) << trace;
}

TEST_F(Scripting, CreatesWithoutSoundAndRejectsIncomplete)
{
	const std::string log = kit::test::PrivateRoot() + "/sounds.log";
	setenv("KIT_SOUND_LOG", log.c_str(), 1);
	BMessage create = Notice("made", "by scripting", "Script");
	// A create request carries the same fields as an ordinary notice. Only the command and the
	// specifier, which has no index, tell them apart.
	create.what = B_CREATE_PROPERTY;
	create.AddInt8(kTypeField, 2);
	create.AddSpecifier(kMessageProperty);
	std::string trace;
	BMessage reply = Ask(create, &trace);
	EXPECT_EQ(reply.what, static_cast<uint32>(B_REPLY));
	EXPECT_EQ(reply.GetInt32(kErrorField, -1), 0);
	EXPECT_NE(trace.find("Matching specifier..\nCreate\n"), std::string::npos) << trace;
	EXPECT_EQ(fServer->StackTitles(), (std::vector<std::string>{"made"}));
	std::ifstream sounds(log);
	// Passes if the log was never made as well as if it exists but is empty; only a log with
	// content fails.
	EXPECT_FALSE(sounds.good() && sounds.peek() != EOF) << "a created notice played a sound";

	BMessage incomplete = Notice("no app", "text", nullptr);
	incomplete.what = B_CREATE_PROPERTY;
	incomplete.AddSpecifier(kMessageProperty);
	BMessage rejected = Ask(incomplete);
	EXPECT_EQ(rejected.what, static_cast<uint32>(B_MESSAGE_NOT_UNDERSTOOD));
	// The fallback is 0 here, so the error field must really be present and hold -1.
	EXPECT_EQ(rejected.GetInt32(kErrorField, 0), -1);
	// The one notice left is "made" from the first half, which shows that the rejected request
	// added nothing.
	EXPECT_EQ(fServer->CountNotices(), 1);
}

TEST_F(Scripting, DeleteIsNotSupported)
{
	AddNotices({"stays"});
	std::string trace;
	// Index 0 exists, so the rejection can only be due to the command and not to the range.
	BMessage reply = Ask(Request(B_DELETE_PROPERTY, nullptr, 0), &trace);
	EXPECT_EQ(reply.what, static_cast<uint32>(B_MESSAGE_NOT_UNDERSTOOD));
	EXPECT_NE(trace.find("Matching specifier..\nSpecifier not supported\n"), std::string::npos)
	        << trace;
	EXPECT_EQ(fServer->CountNotices(), 1);
}

TEST_F(Scripting, SetLaysTheNoticeOutAgain)
{
	AddNotices({"short", "below"});
	// NoticeAt enters Locked again from inside this Locked call, so the harness's lock has to
	// allow nesting on one thread. The outer call keeps the view in place while its frame is read.
	auto height = [&](int32 index) {
		float value = 0;
		fServer->Locked([&] { value = NoticeAt(index)->Frame().Height(); });
		return value;
	};
	const float before = height(0);

	// A text of three lines: the notice grows at once.
	BMessage content = Request(B_SET_PROPERTY, "content", 0);
	content.AddString("data", "one\ntwo\nthree");
	BMessage reply = Ask(content);
	EXPECT_EQ(reply.what, static_cast<uint32>(B_REPLY));
	EXPECT_EQ(reply.GetInt32(kErrorField, -1), 0);
	fServer->Settle();
	EXPECT_GT(height(0), before);
	EXPECT_STREQ(Ask(Request(B_GET_PROPERTY, "content", 0)).GetString("result", ""),
	             "one\ntwo\nthree");

	BMessage title = Request(B_SET_PROPERTY, "title", 0);
	title.AddString("data", "a longer title than before");
	EXPECT_EQ(Ask(title).GetInt32(kErrorField, -1), 0);
	EXPECT_STREQ(Ask(Request(B_GET_PROPERTY, "title", 0)).GetString("result", ""),
	             "a longer title than before");

	// An empty value (or none) empties that text; the others stay.
	EXPECT_EQ(Ask(Request(B_SET_PROPERTY, "apptitle", 1)).GetInt32(kErrorField, -1), 0);
	// Reads the view directly, so the result does not depend on the get route. The request above
	// carried no "data" at all, yet only the application text is emptied.
	fServer->Locked([&] {
		EXPECT_STREQ(NoticeAt(1)->App().String(), "");
		EXPECT_STREQ(NoticeAt(1)->Title().String(), "below");
	});

	// The table offers no set for "icon": the base view's resolution rejects it.
	BMessage icon = Request(B_SET_PROPERTY, "icon", 0);
	// A value is supplied so that the refusal cannot be put down to missing data.
	icon.AddString("data", "x");
	EXPECT_EQ(Ask(icon).what, static_cast<uint32>(B_MESSAGE_NOT_UNDERSTOOD));
}

TEST_F(Scripting, GetIconAnswersTheArchivedIcon)
{
	BMessage plain = Notice("no icon");
	fServer->SendToApp(plain);
	BMessage withIcon = Notice("icon");
	// BRect edges are inclusive, so 0 to 31 makes a bitmap of 32 by 32 pixels, twice the size the
	// notice keeps.
	BBitmap bitmap(BRect(0, 0, 31, 31), B_RGBA32);
	// Filling all bytes with one value makes the scaled result predictable: blending equal pixels
	// gives 0x7f again, which the last check looks for.
	memset(bitmap.Bits(), 0x7f, bitmap.BitsLength());
	BMessage archive;
	ASSERT_EQ(bitmap.Archive(&archive), B_OK);
	withIcon.AddMessage(kIconField, &archive);
	fServer->SendToApp(withIcon);

	BMessage none = Ask(Request(B_GET_PROPERTY, "icon", 0));
	// A notice without an icon is no error: the reply reports 0 and simply has no "result".
	EXPECT_EQ(none.GetInt32(kErrorField, -1), 0);
	EXPECT_FALSE(none.HasMessage("result"));

	BMessage reply = Ask(Request(B_GET_PROPERTY, "icon", 1));
	EXPECT_EQ(reply.GetInt32(kErrorField, -1), 0);
	BMessage result;
	ASSERT_EQ(reply.FindMessage("result", &result), B_OK);
	BBitmap icon(&result);
	ASSERT_TRUE(icon.IsValid());
	// The icon as the notice holds it: scaled to the icon size, 16.
	EXPECT_EQ(icon.Bounds(), BRect(0, 0, 15, 15));
	EXPECT_EQ(static_cast<const uint8*>(icon.Bits())[0], 0x7f);
}

TEST_F(Scripting, SuitesOfTheApplicationAndOfANotice)
{
	BMessage reply = Ask(BMessage(B_GET_SUPPORTED_SUITES));
	const char* first = nullptr;
	ASSERT_EQ(reply.FindString("suites", 0, &first), B_OK);
	EXPECT_STREQ(first, kAppSuite);
	BPropertyInfo info;
	ASSERT_EQ(reply.FindFlat("messages", 0, &info), B_OK);
	// The loop below indexes four entries, so a shorter list has to stop the test here.
	ASSERT_EQ(info.CountProperties(), 4);
	const uint32 commands[] = {B_GET_PROPERTY, B_COUNT_PROPERTIES, B_CREATE_PROPERTY,
	                           B_SET_PROPERTY};
	const char* usages[] = {"get a message", "count messages", "create a message",
	                        "modify a message"};
	// All four entries share the name "message", so their order is pinned by the first command and
	// the usage text of each.
	for (int32 i = 0; i < 4; i++) {
		EXPECT_STREQ(info.Properties()[i].name, "message");
		EXPECT_EQ(info.Properties()[i].commands[0], commands[i]);
		EXPECT_STREQ(info.Properties()[i].usage, usages[i]);
	}
	// The platform's application suite follows.
	EXPECT_EQ(reply.FindString("suites", 1, &first), B_OK);

	AddNotices({"notice"});
	BMessage suites(B_GET_SUPPORTED_SUITES);
	BMessage answer;
	// The request goes straight to the view, without specifiers. NoticeAt has already left Locked,
	// which matters because a synchronous send to a window this thread kept locked would never be
	// answered.
	ASSERT_EQ(BMessenger(NoticeAt(0)).SendMessage(&suites, &answer), B_OK);
	ASSERT_EQ(answer.FindString("suites", 0, &first), B_OK);
	EXPECT_STREQ(first, kMessageSuite);
	EXPECT_EQ(answer.FindString("suites", 1, &first), B_OK);
	BPropertyInfo noticeInfo;
	ASSERT_EQ(answer.FindFlat("messages", 0, &noticeInfo), B_OK);
	ASSERT_EQ(noticeInfo.CountProperties(), 4);
	EXPECT_STREQ(noticeInfo.Properties()[3].name, "icon");
	EXPECT_STREQ(noticeInfo.Properties()[3].usage, "get icon as a flattened bitmap");
}

TEST_F(Scripting, RequestWithoutSpecifiersToANotice)
{
	AddNotices({"notice"});
	// Neither command names a property, so both must come back as not understood, and the title
	// check after the loop shows that the set changed nothing.
	for (uint32 command : {uint32(B_GET_PROPERTY), uint32(B_SET_PROPERTY)}) {
		BMessage request(command);
		BMessage reply;
		ASSERT_EQ(BMessenger(NoticeAt(0)).SendMessage(&request, &reply), B_OK);
		EXPECT_EQ(reply.what, static_cast<uint32>(B_MESSAGE_NOT_UNDERSTOOD));
		EXPECT_EQ(reply.GetInt32(kErrorField, 0), -1);
	}
	fServer->Locked([&] { EXPECT_STREQ(NoticeAt(0)->Title().String(), "notice"); });
}

} // namespace
