// BMessage fields, the dump format and the specifier stack.
#include <gtest/gtest.h>

#include <Message.h>
#include <Messenger.h>
#include <Point.h>
#include <Rect.h>

#include <cstring>

namespace {

// Adds one value of each type the kit knows; used by several tests.
BMessage EveryType()
{
	// ExpectEveryType repeats these names and values, and EveryTypeIsFoundBackWithItsValue expects
	// 18 names. A field added here needs both brought up to date.
	BMessage message('test');
	message.AddInt8("int8", -8);
	message.AddUInt8("uint8", 200);
	message.AddInt16("int16", -16000);
	message.AddUInt16("uint16", 60000);
	message.AddInt32("int32", -32);
	// The unsigned values lie beyond the range of the signed type of the same width: 4000000000 is
	// above 2147483647, the largest int32. The int64 value needs more than 32 bits, so a cut to a
	// smaller type would show.
	message.AddUInt32("uint32", 4000000000u);
	message.AddInt64("int64", -(int64(1) << 40));
	message.AddUInt64("uint64", uint64(1) << 63);
	message.AddBool("bool", true);
	// 1.5 and 0.25 are exact in binary, so the lookups can be compared with EXPECT_EQ and need no
	// tolerance.
	message.AddFloat("float", 1.5f);
	message.AddDouble("double", 0.25);
	message.AddString("string", "hello");
	// Only the address itself is stored and compared; nothing dereferences it.
	message.AddPointer("pointer", reinterpret_cast<void*>(0x1234));
	entry_ref ref("/tmp", "file.png");
	message.AddRef("ref", &ref);
	message.AddPoint("point", BPoint(1, 2));
	message.AddRect("rect", BRect(0, 0, 9, 19));
	BMessage nested('nest');
	nested.AddString("inner", "value");
	message.AddMessage("message", &nested);
	const uint8 raw[3] = {1, 2, 3};
	message.AddData("raw", B_RAW_TYPE, raw, sizeof(raw));
	return message;
}

// Each lookup is an ASSERT because its output variable would be uninitialised after a failure. An
// ASSERT leaves only this helper, so the calling test still runs on.
void ExpectEveryType(const BMessage& message)
{
	int8 i8;
	uint8 u8;
	int16 i16;
	uint16 u16;
	int32 i32;
	uint32 u32;
	int64 i64;
	uint64 u64;
	bool b;
	float f;
	double d;
	const char* s;
	void* p;
	entry_ref ref;
	BPoint point;
	BRect rect;
	BMessage nested;
	ASSERT_EQ(message.FindInt8("int8", &i8), B_OK);
	EXPECT_EQ(i8, -8);
	ASSERT_EQ(message.FindUInt8("uint8", &u8), B_OK);
	EXPECT_EQ(u8, 200);
	ASSERT_EQ(message.FindInt16("int16", &i16), B_OK);
	EXPECT_EQ(i16, -16000);
	ASSERT_EQ(message.FindUInt16("uint16", &u16), B_OK);
	EXPECT_EQ(u16, 60000);
	ASSERT_EQ(message.FindInt32("int32", &i32), B_OK);
	EXPECT_EQ(i32, -32);
	ASSERT_EQ(message.FindUInt32("uint32", &u32), B_OK);
	EXPECT_EQ(u32, 4000000000u);
	ASSERT_EQ(message.FindInt64("int64", &i64), B_OK);
	EXPECT_EQ(i64, -(int64(1) << 40));
	ASSERT_EQ(message.FindUInt64("uint64", &u64), B_OK);
	EXPECT_EQ(u64, uint64(1) << 63);
	ASSERT_EQ(message.FindBool("bool", &b), B_OK);
	EXPECT_TRUE(b);
	ASSERT_EQ(message.FindFloat("float", &f), B_OK);
	EXPECT_EQ(f, 1.5f);
	ASSERT_EQ(message.FindDouble("double", &d), B_OK);
	EXPECT_EQ(d, 0.25);
	ASSERT_EQ(message.FindString("string", &s), B_OK);
	EXPECT_STREQ(s, "hello");
	ASSERT_EQ(message.FindPointer("pointer", &p), B_OK);
	EXPECT_EQ(p, reinterpret_cast<void*>(0x1234));
	ASSERT_EQ(message.FindRef("ref", &ref), B_OK);
	EXPECT_EQ(ref, entry_ref("/tmp", "file.png"));
	ASSERT_EQ(message.FindPoint("point", &point), B_OK);
	EXPECT_EQ(point, BPoint(1, 2));
	ASSERT_EQ(message.FindRect("rect", &rect), B_OK);
	EXPECT_EQ(rect.right, 9);
	EXPECT_EQ(rect.bottom, 19);
	ASSERT_EQ(message.FindMessage("message", &nested), B_OK);
	EXPECT_EQ(nested.what, uint32('nest'));
	EXPECT_STREQ(nested.GetString("inner", ""), "value");
	const void* data;
	ssize_t size;
	ASSERT_EQ(message.FindData("raw", B_RAW_TYPE, &data, &size), B_OK);
	// The size has to be right before memcmp reads 3 bytes from the returned data.
	ASSERT_EQ(size, 3);
	EXPECT_EQ(memcmp(data, "\1\2\3", 3), 0);
}

} // namespace

TEST(MessageFields, EveryTypeIsFoundBackWithItsValue)
{
	BMessage message = EveryType();
	ExpectEveryType(message);
	// B_ANY_TYPE counts all the names that EveryType added, while a specific type counts just the
	// fields of that type.
	EXPECT_EQ(message.CountNames(B_ANY_TYPE), 18);
	EXPECT_EQ(message.CountNames(B_STRING_TYPE), 1);
	EXPECT_FALSE(message.IsEmpty());
}

TEST(MessageFields, LookupsFailByKind)
{
	BMessage message;
	message.AddInt32("count", 1);
	message.AddString("name", "a");
	int32 value;
	int8 small;
	const char* text;
	EXPECT_EQ(message.FindInt32("missing", &value), B_NAME_NOT_FOUND);
	// A value of another type counts as absent: "type" stored as int32 is
	// not found as int8.
	EXPECT_EQ(message.FindInt8("count", &small), B_BAD_TYPE);
	// The field exists with the right type but has one value, at index 0, so index 1 gives its own
	// error.
	EXPECT_EQ(message.FindInt32("count", 1, &value), B_BAD_INDEX);
	EXPECT_EQ(message.FindString("count", &text), B_BAD_TYPE);
	// A NULL name in a lookup is reported like an unknown name, whereas adding under a NULL name
	// gives B_BAD_VALUE.
	EXPECT_EQ(message.FindInt32(NULL, &value), B_NAME_NOT_FOUND);
	EXPECT_FALSE(message.HasInt8("count"));
	EXPECT_TRUE(message.HasInt32("count"));
	EXPECT_FALSE(message.HasInt32("count", 1));
	EXPECT_EQ(message.GetInt32("missing", 7), 7);
	// The Get methods hide the kind of failure: a field of the wrong type yields the default, just
	// as a missing one does.
	EXPECT_STREQ(message.GetString("count", "default"), "default");
}

TEST(MessageFields, AddingAnotherTypeToANameFails)
{
	BMessage message;
	ASSERT_EQ(message.AddString("field", "a"), B_OK);
	// The first value fixes the type of the name, so an int32 can't join a string field.
	EXPECT_EQ(message.AddInt32("field", 1), B_BAD_TYPE);
	EXPECT_EQ(message.AddString("", "x"), B_BAD_VALUE);
	EXPECT_EQ(message.AddString(NULL, "x"), B_BAD_VALUE);
	// The cast gives NULL the type const char*, so that the string overload is the one called.
	EXPECT_EQ(message.AddString("x", (const char*)NULL), B_BAD_VALUE);
	EXPECT_EQ(message.AddString(std::string(256, 'n').c_str(), "x"), B_BAD_VALUE);
	// An int32 value takes 4 bytes and only 2 are offered.
	EXPECT_EQ(message.AddData("int", B_INT32_TYPE, "ab", 2), B_BAD_VALUE);
	type_code type;
	int32 count;
	// After all the refused calls, "field" must still hold just its one string.
	ASSERT_EQ(message.GetInfo("field", &type, &count), B_OK);
	EXPECT_EQ(type, B_STRING_TYPE);
	EXPECT_EQ(count, 1);
}

TEST(MessageFields, ValuesOfAFieldKeepTheirOrder)
{
	BMessage message;
	// The lengths differ and one value is empty, so wrong bookkeeping of sizes would shift or
	// merge neighbouring values.
	for (const char* value : {"a", "bb", "", "dddd", "eeeee"})
		ASSERT_EQ(message.AddString("list", value), B_OK);
	const char* found;
	std::vector<std::string> values;
	// The first index past the end fails, which ends the loop without asking for the count.
	for (int32 i = 0; message.FindString("list", i, &found) == B_OK; i++)
		values.push_back(found);
	EXPECT_EQ(values, (std::vector<std::string>{"a", "bb", "", "dddd", "eeeee"}));

	// The new text has 8 characters in place of 2, so the values behind it must survive a change
	// of size. Removing index 0 then moves each later value down by one.
	ASSERT_EQ(message.ReplaceString("list", 1, "replaced"), B_OK);
	ASSERT_EQ(message.RemoveData("list", 0), B_OK);
	values.clear();
	for (int32 i = 0; message.FindString("list", i, &found) == B_OK; i++)
		values.push_back(found);
	EXPECT_EQ(values, (std::vector<std::string>{"replaced", "", "dddd", "eeeee"}));
	EXPECT_EQ(message.ReplaceString("list", 9, "x"), B_BAD_INDEX);
	EXPECT_EQ(message.ReplaceInt32("list", 1), B_BAD_TYPE);
	EXPECT_EQ(message.ReplaceString("none", "x"), B_NAME_NOT_FOUND);
}

TEST(MessageFields, ReplaceRemoveAndEmpty)
{
	BMessage message;
	message.AddInt32("a", 1);
	message.AddInt32("a", 2);
	message.AddFloat("b", 1.0f);
	ASSERT_EQ(message.ReplaceInt32("a", 1, 20), B_OK);
	// Without an index the first value is meant, so the replacement at index 1 must not show here.
	EXPECT_EQ(message.GetInt32("a", 0), 1);
	int32 second;
	ASSERT_EQ(message.FindInt32("a", 1, &second), B_OK);
	EXPECT_EQ(second, 20);
	ASSERT_EQ(message.RemoveData("a", 0), B_OK);
	// Index 0 again: the first removal moved the value 20 from index 1 to index 0.
	ASSERT_EQ(message.RemoveData("a", 0), B_OK);
	EXPECT_FALSE(message.HasInt32("a")); // the last value takes the field along
	EXPECT_EQ(message.RemoveName("a"), B_NAME_NOT_FOUND);
	EXPECT_EQ(message.RemoveName("b"), B_OK);
	EXPECT_TRUE(message.IsEmpty());
	message.AddString("c", "x");
	message.what = 'abcd';
	message.MakeEmpty();
	EXPECT_TRUE(message.IsEmpty());
	EXPECT_EQ(message.what, uint32('abcd')); // MakeEmpty keeps the command
}

TEST(MessageFields, CopiesAreIndependent)
{
	BMessage original = EveryType();
	BMessage copy(original);
	BMessage assigned;
	// Declaring and assigning separately runs the assignment operator; an initialiser would run
	// the copy constructor again.
	assigned = original;
	// The original is changed after both copies were made. ExpectEveryType looks for "hello" and
	// for "int8", so a copy that shared data with the original would fail.
	original.ReplaceString("string", "changed");
	original.RemoveName("int8");
	ExpectEveryType(copy);
	ExpectEveryType(assigned);
	EXPECT_TRUE(copy.HasSameData(assigned));
	EXPECT_FALSE(copy.HasSameData(original));
	// From here on only the target is checked, as nothing should rely on what a moved-from message
	// holds.
	BMessage moved(std::move(copy));
	ExpectEveryType(moved);
}

TEST(MessageFields, GetInfoWalksFieldsOfAType)
{
	BMessage message;
	message.AddInt32("one", 1);
	message.AddString("text", "t");
	message.AddInt32("two", 2);
	message.AddInt32("two", 3);
	const char* name;
	type_code type;
	int32 count;
	// The index counts only fields of the requested type. Among the int32 fields "one" is 0 and
	// "two" is 1, while with B_ANY_TYPE index 1 is "text".
	ASSERT_EQ(message.GetInfo(B_INT32_TYPE, 1, &name, &type, &count), B_OK);
	EXPECT_STREQ(name, "two");
	EXPECT_EQ(count, 2);
	ASSERT_EQ(message.GetInfo(B_ANY_TYPE, 1, &name, &type, &count), B_OK);
	EXPECT_STREQ(name, "text");
	// Two int32 fields exist, so index 2 is out of range. With no float field at all, the answer
	// is B_BAD_TYPE even for index 0.
	EXPECT_EQ(message.GetInfo(B_INT32_TYPE, 2, &name, &type), B_BAD_INDEX);
	EXPECT_EQ(message.GetInfo(B_FLOAT_TYPE, 0, &name, &type), B_BAD_TYPE);
	bool fixed;
	ASSERT_EQ(message.GetInfo("text", &type, &fixed), B_OK);
	EXPECT_FALSE(fixed);
	EXPECT_EQ(message.Rename("one", "first"), B_OK);
	EXPECT_TRUE(message.HasInt32("first"));
	// "two" is taken, and a rename must not produce two fields with one name; Unflatten refuses
	// such a message as well.
	EXPECT_EQ(message.Rename("first", "two"), B_BAD_VALUE);
}

TEST(MessageFields, ManyFieldsStayFindable)
{
	BMessage message;
	for (int i = 0; i < 500; i++)
		ASSERT_EQ(message.AddInt32(("field" + std::to_string(i)).c_str(), i), B_OK);
	// Taking out an early field checks that lookups of the other 499 still reach the right values
	// afterwards.
	ASSERT_EQ(message.RemoveName("field10"), B_OK);
	for (int i = 0; i < 500; i++) {
		// -1 is not among the stored values, so a lookup that reports B_OK without writing the
		// result is noticed.
		int32 value = -1;
		status_t status = message.FindInt32(("field" + std::to_string(i)).c_str(), &value);
		if (i == 10) {
			EXPECT_EQ(status, B_NAME_NOT_FOUND);
		} else {
			ASSERT_EQ(status, B_OK) << i;
			EXPECT_EQ(value, i);
		}
	}
}

TEST(MessageFields, MessengersAndFlatObjects)
{
	BMessage message;
	BMessenger messenger;
	// The target is given as plain numbers, so no looper has to run: the test is about storing and
	// comparing the address, not about sending.
	messenger.SetTo(12, 3, 4);
	ASSERT_EQ(message.AddMessenger("target", messenger), B_OK);
	BMessenger found;
	ASSERT_EQ(message.FindMessenger("target", &found), B_OK);
	EXPECT_EQ(found, messenger);
	EXPECT_TRUE(message.HasMessenger("target"));
}

// --- dump format -----------------------------------------------------------

TEST(MessageDump, FormatIsStable)
{
	BMessage message('bwAM');
	// The quotes and the newline check the escaping: they have to appear as \" and \n in the dump,
	// so that the value stays on one line.
	message.AddString("title", "Build \"done\"\n");
	message.AddInt8("type", 3);
	message.AddString("onClickArgv", "a");
	message.AddString("onClickArgv", "b");
	message.AddFloat("progress", 0.5f);
	message.AddBool("flag", false);
	entry_ref ref("/tmp", "x.png");
	message.AddRef("iconRef", &ref);
	BMessage icon('BBMP');
	icon.AddInt32("width", 16);
	message.AddMessage("icon", &icon);
	message.AddRect("frame", BRect(0, 0, 9.5, 20));
	const uint8 raw[2] = {0xab, 0x01};
	message.AddData("blob", 'ABCD', raw, 2);
	// Fields appear in the order they were added. A single value has no index, while "onClickArgv"
	// with two gets [0] and [1]. A nested message is indented by four more spaces, and data of an
	// unknown type is shown as its code, its size and its bytes in hex. A deliberate change of the
	// format has to be made in this text too.
	EXPECT_EQ(message.ToString(), "BMessage('bwAM') {\n"
	                              "    title = string(\"Build \\\"done\\\"\\n\")\n"
	                              "    type = int8(3)\n"
	                              "    onClickArgv[0] = string(\"a\")\n"
	                              "    onClickArgv[1] = string(\"b\")\n"
	                              "    progress = float(0.5)\n"
	                              "    flag = bool(false)\n"
	                              "    iconRef = entry_ref(\"/tmp\", \"x.png\")\n"
	                              "    icon = BMessage('BBMP') {\n"
	                              "        width = int32(16)\n"
	                              "    }\n"
	                              "    frame = BRect(l: 0, t: 0, r: 9.5, b: 20)\n"
	                              "    blob = 'ABCD'(2 bytes: ab 01)\n"
	                              "}\n");
}

TEST(MessageDump, UnprintableCommandIsANumber)
{
	// 5 can't be shown as four printable characters, so the command is written as eight hex
	// digits. B_REPLY can, and is quoted.
	EXPECT_EQ(BMessage(5).ToString(), "BMessage(0x00000005) {\n}\n");
	EXPECT_EQ(BMessage(B_REPLY).ToString(), "BMessage('_RPL') {\n}\n");
}

TEST(MessageDump, PrintToStreamWritesTheSameText)
{
	BMessage message('abcd');
	message.AddInt32("x", 1);
	// The capture must start before the print, and fetching the text also ends it.
	testing::internal::CaptureStdout();
	message.PrintToStream();
	EXPECT_EQ(testing::internal::GetCapturedStdout(), message.ToString());
}

// --- specifiers ------------------------------------------------------------

TEST(MessageSpecifiers, StackIsInnermostFirstAndPops)
{
	BMessage request(B_GET_PROPERTY);
	EXPECT_FALSE(request.HasSpecifiers());
	// The arguments choose the form: a property alone is direct, an added number is an index and
	// an added string is a name.
	ASSERT_EQ(request.AddSpecifier("title"), B_OK);
	ASSERT_EQ(request.AddSpecifier("message", 2), B_OK);
	ASSERT_EQ(request.AddSpecifier("Window", "Main"), B_OK);
	// A form can also be built by hand, with the command as the form and the "property" field as
	// the property, and then be pushed like the others.
	BMessage reverse(B_REVERSE_INDEX_SPECIFIER);
	reverse.AddString("property", "Looper");
	reverse.AddInt32("index", 0);
	ASSERT_EQ(request.AddSpecifier(&reverse), B_OK);

	struct Expected {
		int32 index;
		int32 form;
		const char* property;
	};
	// The reverse of the order of adding: the fourth specifier has index 3 and is current first,
	// and each pop goes down by one until "title" at 0.
	const Expected expected[] = {
	        {3, B_REVERSE_INDEX_SPECIFIER, "Looper"},
	        {2, B_NAME_SPECIFIER, "Window"},
	        {1, B_INDEX_SPECIFIER, "message"},
	        {0, B_DIRECT_SPECIFIER, "title"},
	};
	for (const Expected& step : expected) {
		ASSERT_TRUE(request.HasSpecifiers());
		int32 index;
		BMessage specifier;
		int32 form;
		const char* property;
		ASSERT_EQ(request.GetCurrentSpecifier(&index, &specifier, &form, &property), B_OK);
		EXPECT_EQ(index, step.index);
		EXPECT_EQ(form, step.form);
		EXPECT_STREQ(property, step.property);
		// The form handed out separately must agree with the command of the specifier message
		// itself.
		EXPECT_EQ(int32(specifier.what), step.form);
		ASSERT_EQ(request.PopSpecifier(), B_OK);
	}
	EXPECT_FALSE(request.HasSpecifiers());
	// With the stack used up, reading and popping fail with different errors. The output pointer
	// may be NULL.
	EXPECT_EQ(request.GetCurrentSpecifier(NULL), B_BAD_SCRIPT_SYNTAX);
	EXPECT_EQ(request.PopSpecifier(), B_BAD_VALUE);
	// The specifiers stay in the message; the first is the innermost.
	BMessage first;
	ASSERT_EQ(request.FindMessage("specifiers", 0, &first), B_OK);
	EXPECT_STREQ(first.GetString("property", ""), "title");
}

TEST(MessageSpecifiers, IndexRangeAndNameFields)
{
	BMessage request(B_GET_PROPERTY);
	// Two numbers after the property make a range: 4 is stored as "index" and 2 as "range".
	request.AddSpecifier("message", 4, 2);
	BMessage specifier;
	int32 form;
	ASSERT_EQ(request.GetCurrentSpecifier(NULL, &specifier, &form), B_OK);
	EXPECT_EQ(form, B_RANGE_SPECIFIER);
	// The default of -1 differs from both stored numbers, so a missing field can't pass for a
	// right one.
	EXPECT_EQ(specifier.GetInt32("index", -1), 4);
	EXPECT_EQ(specifier.GetInt32("range", -1), 2);
	ASSERT_EQ(request.SetCurrentSpecifier(0), B_OK);
	// Only one specifier was added, so 0 is the sole valid index.
	EXPECT_EQ(request.SetCurrentSpecifier(1), B_BAD_INDEX);
}

TEST(MessageSpecifiers, CurrentSpecifierTravelsWithCopiesAndFlattening)
{
	BMessage request(B_GET_PROPERTY);
	request.AddSpecifier("title");
	request.AddSpecifier("message", 0);
	// The pop leaves "title" at index 0 as the current one, although two specifiers are stored. A
	// copy that took the last one as current would report "message" at index 1 and fail.
	request.PopSpecifier();
	BMessage copy(request);
	std::string flat;
	ASSERT_EQ(request.Flatten(&flat), B_OK);
	BMessage unflattened;
	ASSERT_EQ(unflattened.Unflatten(flat.data(), flat.size()), B_OK);
	// Both ways of passing a message on must give the same answer, so they share one set of
	// checks.
	for (const BMessage* message : {&copy, &unflattened}) {
		const char* property;
		int32 index;
		ASSERT_EQ(message->GetCurrentSpecifier(&index, NULL, NULL, &property), B_OK);
		EXPECT_EQ(index, 0);
		EXPECT_STREQ(property, "title");
	}
}
