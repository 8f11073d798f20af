// The scripting loop: requests with specifiers pass through ResolveSpecifier
// until a handler claims them, also across loopers; unknown properties get
// the standard error reply; suites.
#include <gtest/gtest.h>

#include <Looper.h>
#include <Messenger.h>
#include <PropertyInfo.h>

#include <cstring>

#include "Recorder.h"

using kit::test::RecordingLooper;

namespace {

// Sends scripting requests through two running loopers and checks who answers. A request to the
// front looper with the specifier "Other" is handed to a ValueHandler living in the back looper,
// which then resolves what is left of the specifiers and replies from there. Specifiers work as a
// stack: the one added last is resolved first, and a handler that claims one pops it before naming
// the next target. Whatever the two overrides do not claim falls through to the base classes,
// which supply the suites, the looper's own properties and the error replies.
const property_info kValueProperties[] = {{"Value",
                                           {B_GET_PROPERTY, B_SET_PROPERTY},
                                           {B_DIRECT_SPECIFIER},
                                           "the value",
                                           0,
                                           {},
                                           {},
                                           {}},
                                          {}};

// Holds one string, scriptable as "Value".
class ValueHandler : public BHandler {
public:
	explicit ValueHandler(const char* value) : BHandler("value"), fValue(value) {}

	BHandler* ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier, int32 what,
	                           const char* property) override
	{
		BPropertyInfo properties(kValueProperties);
		// FindMatch gives a table position or -1, so position 0 is a match too. Both the name and
		// the direct form must agree: "Value" with an index goes on to the base class.
		if (properties.FindMatch(message, index, specifier, what, property) >= 0) {
			message->PopSpecifier();
			return this;
		}
		return BHandler::ResolveSpecifier(message, index, specifier, what, property);
	}
	void MessageReceived(BMessage* message) override
	{
		// Answers any get that arrives here without looking at the property, so a get resolved by
		// the base class also returns fValue.
		if (message->what == B_GET_PROPERTY) {
			BMessage reply(B_REPLY);
			reply.AddString("result", fValue.c_str());
			// Names the looper this handler belongs to, which lets a test see where the request
			// ended up.
			reply.AddString("looper", Looper()->Name());
			message->SendReply(&reply);
			return;
		}
		BHandler::MessageReceived(message);
	}

private:
	std::string fValue;
};

// A looper whose property "Other" leads to a handler of another looper.
class Front : public RecordingLooper {
public:
	Front() : RecordingLooper("front") {}
	BHandler* ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier, int32 what,
	                           const char* property) override
	{
		// Pops only "Other"; the specifiers below it stay for fOther to resolve. Without a target
		// the name is left to the base class, like any unknown one.
		if (strcmp(property, "Other") == 0 && fOther) {
			message->PopSpecifier();
			return fOther;
		}
		return RecordingLooper::ResolveSpecifier(message, index, specifier, what, property);
	}
	// Not owned: it points at the fixture's value handler, which must outlive its use here.
	BHandler* fOther = nullptr;
};

class Scripting : public testing::Test {
protected:
	void SetUp() override
	{
		// Both loopers are made with new because Quit() deletes them; value is a plain member of
		// the fixture.
		back = new RecordingLooper("back");
		back->AddHandler(&value);
		back->Run();
		front = new Front;
		front->fOther = &value;
		front->Run();
	}
	void TearDown() override
	{
		// The front goes first, as it still points at value. Each looper must be locked before
		// Quit().
		front->Lock();
		front->Quit();
		back->Lock();
		// value is destroyed with the fixture, so it is detached while back is locked and before
		// back is deleted.
		back->RemoveHandler(&value);
		back->Quit();
	}

	Front* front = nullptr;
	RecordingLooper* back = nullptr;
	ValueHandler value{"forty-two"};
};

} // namespace

TEST_F(Scripting, RequestIsResolvedAcrossLoopers)
{
	BMessage request(B_GET_PROPERTY);
	request.AddSpecifier("Value");
	// Added last, so resolved first: front pops "Other" and passes the request to value, which
	// then pops "Value".
	request.AddSpecifier("Other");
	BMessage reply;
	ASSERT_EQ(BMessenger(front).SendMessage(&request, &reply), B_OK);
	EXPECT_EQ(reply.what, uint32(B_REPLY));
	EXPECT_STREQ(reply.GetString("result", ""), "forty-two");
	EXPECT_STREQ(reply.GetString("looper", ""), "back"); // handled in its own looper
}

TEST_F(Scripting, UnknownPropertyGetsTheStandardError)
{
	struct Case {
		const char* what;
		std::function<void(BMessage&)> addSpecifiers;
	};
	const Case cases[] = {
	        {"unknown at the front", [](BMessage& m) { m.AddSpecifier("Nonsense"); }},
	        {"unknown behind another looper",
	         [](BMessage& m) {
		         m.AddSpecifier("Nonsense");
		         m.AddSpecifier("Other");
	         }},
	        {"wrong form for a known property",
	         [](BMessage& m) {
		         // The table lists "Value" in the direct form only, so index 3 finds no match once
		         // "Other" has led to the handler.
		         m.AddSpecifier("Value", 3);
		         m.AddSpecifier("Other");
	         }},
	};
	for (const Case& c : cases) {
		BMessage request(B_GET_PROPERTY);
		c.addSpecifiers(request);
		BMessage reply;
		// Sending succeeds even for a bad request; the failure is carried in the reply's what and
		// "error" field.
		ASSERT_EQ(BMessenger(front).SendMessage(&request, &reply), B_OK) << c.what;
		EXPECT_EQ(reply.what, uint32(B_MESSAGE_NOT_UNDERSTOOD)) << c.what;
		EXPECT_EQ(reply.GetInt32("error", 0), B_BAD_SCRIPT_SYNTAX) << c.what;
		EXPECT_TRUE(reply.HasString("message")) << c.what;
	}
}

TEST_F(Scripting, SuitesOfAHandler)
{
	BMessage reply;
	// Sent without specifiers, so it reaches ValueHandler's MessageReceived, which leaves it to
	// BHandler because it is not a get.
	ASSERT_EQ(BMessenger(&value).SendMessage(B_GET_SUPPORTED_SUITES, &reply), B_OK);
	EXPECT_STREQ(reply.GetString("suites", ""), "suite/vnd.kit-handler");
	BPropertyInfo info;
	ASSERT_EQ(reply.FindFlat("messages", &info), B_OK);
	ASSERT_GE(info.CountProperties(), 1);
	EXPECT_STREQ(info.Properties()[0].name, "Suites");

	// The same through the "Suites" property, and the looper's suite first.
	BMessage request(B_GET_PROPERTY);
	request.AddSpecifier("Suites");
	ASSERT_EQ(BMessenger(back).SendMessage(&request, &reply), B_OK);
	const char* first;
	const char* second;
	// The suites run from the derived class to the base: looper at 0, handler at 1.
	ASSERT_EQ(reply.FindString("suites", 0, &first), B_OK);
	ASSERT_EQ(reply.FindString("suites", 1, &second), B_OK);
	EXPECT_STREQ(first, "suite/vnd.kit-looper");
	EXPECT_STREQ(second, "suite/vnd.kit-handler");
}

TEST_F(Scripting, LooperHandlerPropertyByIndex)
{
	// Handler 1 of "back" is the value handler (0 is the looper itself).
	BMessage request(B_GET_PROPERTY);
	request.AddSpecifier("InternalName");
	// Resolved first and leads to value. "InternalName" is then accepted by the base class, but
	// ValueHandler answers the get itself, hence its string and not the handler's name.
	request.AddSpecifier("Handler", 1);
	BMessage reply;
	ASSERT_EQ(BMessenger(back).SendMessage(&request, &reply), B_OK);
	EXPECT_STREQ(reply.GetString("result", ""), "forty-two"); // ValueHandler answers gets

	BMessage outOfRange(B_GET_PROPERTY);
	outOfRange.AddSpecifier("Messenger");
	// back has handlers 0 and 1 only, so index 7 fails with an index error instead of the syntax
	// error that unknown names get.
	outOfRange.AddSpecifier("Handler", 7);
	ASSERT_EQ(BMessenger(back).SendMessage(&outOfRange, &reply), B_OK);
	EXPECT_EQ(reply.what, uint32(B_MESSAGE_NOT_UNDERSTOOD));
	EXPECT_EQ(reply.GetInt32("error", 0), B_BAD_INDEX);

	BMessage count(B_COUNT_PROPERTIES);
	count.AddSpecifier("Handler");
	ASSERT_EQ(BMessenger(back).SendMessage(&count, &reply), B_OK);
	// The looper counts as one of its own handlers: back and value make 2.
	EXPECT_EQ(reply.GetInt32("result", -1), 2);
}

TEST_F(Scripting, MessengerProperty)
{
	BMessage request(B_GET_PROPERTY);
	request.AddSpecifier("Messenger");
	BMessage reply;
	ASSERT_EQ(BMessenger(back).SendMessage(&request, &reply), B_OK);
	BMessenger messenger;
	ASSERT_EQ(reply.FindMessenger("result", &messenger), B_OK);
	// Messengers compare by target, so equality shows the reply leads back to the same looper.
	EXPECT_EQ(messenger, BMessenger(back));
}
