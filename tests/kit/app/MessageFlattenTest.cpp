// The message wire format: round trips, and every class of bad input
// leaves the message empty with an error.
#include <gtest/gtest.h>

#include <Message.h>
#include <Point.h>
#include <Rect.h>

#include <cstring>
#include <random>

namespace {

// Builds the shared sample for the round trip, truncation, header and garbage tests. "type" has to
// stay the first field and an int8, because MalformedHeadersAndFieldsAreRefused patches its record
// at fixed offsets.
BMessage Notification()
{
	BMessage message('bwAM');
	message.AddInt8("type", 3);
	message.AddString("app", "SoundPlay");
	message.AddString("title", "Now playing");
	message.AddString("content", "Some Artist - Some Song\nSome Album");
	message.AddString("messageID", "SP-BWGateway");
	message.AddFloat("progress", 0.42f);
	message.AddInt32("timeout", 5);
	entry_ref ref("/home/user/music", "song.ogg");
	message.AddRef("iconRef", &ref);
	message.AddInt32("iconType", 0);
	message.AddString("onClickArgv", "--play");
	message.AddString("onClickArgv", "now");
	BMessage click('clik');
	click.AddPoint("where", BPoint(3, 4));
	click.AddRect("frame", BRect(1, 2, 3, 4));
	message.AddMessage("onClickMsg", &click);
	return message;
}

// Uses EXPECT because a gtest ASSERT can't be used in a function that returns a value. A failed
// Flatten therefore marks the test as failed, but the caller still goes on with whatever the
// string holds.
std::string Flat(const BMessage& message)
{
	std::string flat;
	EXPECT_EQ(message.Flatten(&flat), B_OK);
	return flat;
}

// Writes in the byte order of the host and doesn't check bounds, so offset + 4 must not pass the
// end of the string.
void Put32(std::string& flat, size_t offset, uint32 value)
{
	memcpy(flat.data() + offset, &value, 4);
}

// A message that was filled before must be empty after a failed Unflatten.
void ExpectRefused(const std::string& bytes, const char* what)
{
	// Both the command and the field are planted, so that an Unflatten that fails but leaves
	// either behind is caught.
	BMessage message('full');
	message.AddString("stale", "value");
	// Only the sign is checked, so the kinds of bad input need not agree on one error code.
	EXPECT_LT(message.Unflatten(bytes.data(), bytes.size()), 0) << what;
	EXPECT_EQ(message.what, 0u) << what;
	EXPECT_TRUE(message.IsEmpty()) << what;
}

// The count includes the innermost message: Nested(1) is 'lvl0' alone, and Nested(3) is 'lvl0'
// wrapped in two 'lvlN' messages.
BMessage Nested(int levels)
{
	BMessage message('lvl0');
	for (int i = 1; i < levels; i++) {
		BMessage outer('lvlN');
		outer.AddMessage("inner", &message);
		message = outer;
	}
	return message;
}

} // namespace

TEST(MessageFlatten, RoundTripKeepsEverything)
{
	BMessage message = Notification();
	std::string flat = Flat(message);
	EXPECT_EQ(ssize_t(flat.size()), message.FlattenedSize());
	EXPECT_EQ(flat.compare(0, 4, "KMSG"), 0);
	BMessage copy;
	ASSERT_EQ(copy.Unflatten(flat.data(), flat.size()), B_OK);
	EXPECT_TRUE(copy.HasSameData(message));
	EXPECT_EQ(copy.ToString(), message.ToString());
	EXPECT_EQ(Flat(copy), flat); // the format is deterministic

	std::vector<char> buffer(flat.size());
	// One byte too few must be reported as an overflow. The same buffer at its full size must then
	// give the bytes that the string overload gave.
	EXPECT_EQ(message.Flatten(buffer.data(), buffer.size() - 1), B_BUFFER_OVERFLOW);
	ASSERT_EQ(message.Flatten(buffer.data(), buffer.size()), B_OK);
	EXPECT_EQ(std::string(buffer.data(), buffer.size()), flat);
}

TEST(MessageFlatten, EmptyAndUnknownTypesRoundTrip)
{
	BMessage empty('none');
	BMessage copy;
	std::string flat = Flat(empty);
	ASSERT_EQ(copy.Unflatten(flat.data(), flat.size()), B_OK);
	EXPECT_EQ(copy.what, uint32('none'));
	EXPECT_TRUE(copy.IsEmpty());

	BMessage odd('odd ');
	// 'XVAR' values may differ in size (3 and 5 bytes), while 'XFIX' values are added as fixed
	// size.
	odd.AddData("var", 'XVAR', "abc", 3, false);
	odd.AddData("var", 'XVAR', "defgh", 5, false);
	odd.AddData("fix", 'XFIX', "xy", 2, true);
	odd.AddData("fix", 'XFIX', "zw", 2, true);
	// The first "fix" value set the size to 2 bytes, so a 3-byte value can't join the field.
	EXPECT_EQ(odd.AddData("fix", 'XFIX', "abc", 3, true), B_BAD_VALUE);
	flat = Flat(odd);
	ASSERT_EQ(copy.Unflatten(flat.data(), flat.size()), B_OK);
	EXPECT_TRUE(copy.HasSameData(odd));
}

TEST(MessageFlatten, NestingUpToTheLimitIsAccepted)
{
	BMessage deep = Nested(B_MESSAGE_MAX_NESTING);
	std::string flat = Flat(deep);
	BMessage copy;
	ASSERT_EQ(copy.Unflatten(flat.data(), flat.size()), B_OK);
	// The copy already has the full number of levels, so one more wrapper would exceed the limit.
	// AddMessage refuses it, which is why TooDeepNestingIsRefused has to forge its input.
	BMessage tooDeep('over');
	EXPECT_EQ(tooDeep.AddMessage("inner", &copy), B_BAD_VALUE);
}

TEST(MessageFlatten, TruncatedInputIsRefusedAtEveryLength)
{
	std::string flat = Flat(Notification());
	// The full length is left out because it is the one valid input. From the header onwards, a
	// prefix still states the original total size, which is more than the bytes passed.
	for (size_t length = 0; length < flat.size(); length++)
		ExpectRefused(flat.substr(0, length), ("length " + std::to_string(length)).c_str());
}

TEST(MessageFlatten, MalformedHeadersAndFieldsAreRefused)
{
	const std::string good = Flat(Notification());
	// Offsets into the first field ("type", an int8): header 44, then type
	// code, count, data size, flags, name length.
	struct Case {
		const char* what;
		size_t offset;
		uint32 value;
	};
	// The word at 44 + 12 packs the flags in its lowest byte and the name length in the next one.
	// 0x00000400 thus means no fixed-size flag with the 4 letters of "type", and 0x00000001 means
	// fixed size with a name length of 0.
	const Case cases[] = {
	        {"bad magic", 0, 0x4753414d},
	        {"unknown version", 4, 0x0002},
	        {"total size beyond the buffer", 8, uint32(good.size() + 1)},
	        {"total size below the header", 8, 12},
	        {"total size beyond the limit", 8, uint32(B_MESSAGE_MAX_FLATTENED_SIZE) + 1},
	        {"field count too large", 16, 0x7fffffff},
	        {"field count too small", 16, 1},
	        {"zero values", 44 + 4, 0},
	        {"more values than bytes", 44 + 4, 1000},
	        {"data size beyond the message", 44 + 8, 0x7ffffff0},
	        {"wrong size for int8", 44 + 8, 2},
	        {"int8 not fixed size", 44 + 12, 0x00000400},
	        {"empty name", 44 + 12, 0x00000001},
	};
	for (const Case& c : cases) {
		// Each case starts from a fresh copy, so exactly one word is wrong and a refusal can't be
		// due to an earlier case.
		std::string bad = good;
		Put32(bad, c.offset, c.value);
		ExpectRefused(bad, c.what);
	}
}

TEST(MessageFlatten, BadValuesAreRefused)
{
	// Flattens a message with whatever the callable adds. The callers then damage single bytes,
	// leaving all sizes as they were.
	auto withField = [](auto add) {
		BMessage message('test');
		add(message);
		return Flat(message);
	};
	// A string must end with its NUL.
	std::string flat = withField([](BMessage& m) { m.AddString("s", "abc"); });
	// The explicit length 4 keeps the NUL in the search text. The match starts at 'a', so the NUL
	// is at nul + 3.
	size_t nul = flat.rfind(std::string("abc\0", 4));
	ASSERT_NE(nul, std::string::npos);
	flat[nul + 3] = 'd';
	ExpectRefused(flat, "string without NUL");

	// An entry_ref holds exactly a directory, NUL, a name, NUL.
	entry_ref ref("/dir", "name");
	flat = withField([&](BMessage& m) { m.AddRef("r", &ref); });
	// The 10 bytes are 4 for "/dir", a NUL, 4 for "name" and a NUL. The separator is therefore at
	// split + 4.
	size_t split = flat.find(std::string("/dir\0name\0", 10));
	ASSERT_NE(split, std::string::npos);
	flat[split + 4] = '/';
	ExpectRefused(flat, "entry_ref without separator");

	// A nested message must be a valid message of its own.
	BMessage inner('innr');
	inner.AddInt32("x", 1);
	flat = withField([&](BMessage& m) { m.AddMessage("m", &inner); });
	// The search starts at 4 to skip the magic of the outer message at offset 0.
	size_t magic = flat.find("KMSG", 4);
	ASSERT_NE(magic, std::string::npos);
	flat[magic + 1] = 'X';
	ExpectRefused(flat, "nested garbage");
}

TEST(MessageFlatten, DuplicateNamesAreRefused)
{
	// Adding twice under one name would only append a value to the same field, so the duplicate is
	// made in the bytes. Both names have four letters, which keeps the recorded name length right.
	BMessage message('dupl');
	message.AddInt32("aaaa", 1);
	message.AddInt32("bbbb", 2);
	std::string flat = Flat(message);
	size_t second = flat.find("bbbb");
	ASSERT_NE(second, std::string::npos);
	memcpy(flat.data() + second, "aaaa", 4);
	ExpectRefused(flat, "duplicate field");

	// Also inside a nested message, which FindMessage would read again.
	BMessage outer('outr');
	outer.AddMessage("inner", &message);
	flat = Flat(outer);
	second = flat.find("bbbb");
	ASSERT_NE(second, std::string::npos);
	memcpy(flat.data() + second, "aaaa", 4);
	ExpectRefused(flat, "duplicate field in a nested message");
}

TEST(MessageFlatten, TooDeepNestingIsRefused)
{
	// Build a flattened message one level deeper than allowed by hand: take
	// the deepest allowed one and wrap its bytes once more.
	std::string inner = Flat(Nested(B_MESSAGE_MAX_NESTING));
	BMessage outer('wrap');
	// AddMessage would refuse this depth, so the bytes go in as raw data and only the type code is
	// changed afterwards.
	outer.AddData("raw", B_RAW_TYPE, inner.data(), inner.size(), false);
	std::string flat = Flat(outer);
	// Type codes are stored little-endian: find the code by value.
	uint32 raw = B_RAW_TYPE;
	uint32 msg = B_MESSAGE_TYPE;
	// The first match is the wanted one, because the type code of the outer field comes before the
	// inner bytes.
	size_t type = flat.find(std::string(reinterpret_cast<const char*>(&raw), 4));
	ASSERT_NE(type, std::string::npos);
	memcpy(flat.data() + type, &msg, 4);
	ExpectRefused(flat, "nesting beyond the limit");
}

TEST(MessageFlatten, RandomGarbageNeverCrashesAndLeavesEmpty)
{
	// The fixed seed makes a failing round repeatable.
	std::mt19937 random(1234);
	const std::string good = Flat(Notification());
	for (int round = 0; round < 3000; round++) {
		std::string bytes = good;
		// Replaces 1 to 8 bytes. A byte may get its old value back, or land where no check
		// applies, so acceptance is a valid result too.
		int flips = 1 + int(random() % 8);
		for (int i = 0; i < flips; i++)
			bytes[random() % bytes.size()] = char(random());
		BMessage message('full');
		message.AddInt32("stale", 1);
		if (message.Unflatten(bytes.data(), bytes.size()) != B_OK) {
			ASSERT_TRUE(message.IsEmpty());
			ASSERT_EQ(message.what, 0u);
		} else {
			// Whatever was accepted can be dumped and flattened again.
			message.ToString();
			std::string again;
			ASSERT_EQ(message.Flatten(&again), B_OK);
		}
	}
	BMessage message;
	EXPECT_EQ(message.Unflatten(NULL, 10), B_BAD_VALUE);
	EXPECT_EQ(message.Unflatten(good.data(), -1), B_BAD_VALUE);
}
