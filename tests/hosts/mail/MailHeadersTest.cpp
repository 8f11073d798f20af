// The header message of a mail: names as filters look them up, values
// unfolded and decoded to UTF-8, and nothing a sender writes can choose the
// folder the mail is stored in.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <MailHeaders.h>
#include <Message.h>

namespace {

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. The size is passed
// explicitly, so mail containing zero bytes reaches the parser whole.
BMessage Parse(const std::string& mail)
{
	BMessage headers;
	EXPECT_EQ(ParseMailHeaders(mail.data(), mail.size(), &headers), B_OK);
	return headers;
}

// The marker "<absent>" keeps a missing field distinct from one with an empty value; index selects
// among repeated headers.
std::string Field(const BMessage& headers, const char* name, int32 index = 0)
{
	const char* value = nullptr;
	return headers.FindString(name, index, &value) == B_OK ? value : "<absent>";
}

struct EncodedCase {
	const char* name;
	std::string raw;      // the Subject header's value as it travels
	const char* decoded;  // in UTF-8
};

void PrintTo(const EncodedCase& test, std::ostream* out)
{
	*out << test.name;
}

class EncodedSubjectTest : public testing::TestWithParam<EncodedCase> {};

TEST_P(EncodedSubjectTest, DecodesToUtf8)
{
	// Lines end in CR LF here, while the tests below use a bare LF, so both endings are covered.
	BMessage headers = Parse("From: a@example.org\r\nSubject: " + GetParam().raw + "\r\n\r\nbody\r\n");
	EXPECT_EQ(Field(headers, "Subject"), GetParam().decoded);
}

// Space between two encoded words is dropped ("ab"), but space before plain text stays ("café au
// lait"). Raw bytes that form valid UTF-8 are kept, while the lone byte E9 is read as Latin-1 and
// becomes é. The "\x9f" literal is split because the following "e" would otherwise be read as part
// of the hex escape.
INSTANTIATE_TEST_SUITE_P(
        Charsets, EncodedSubjectTest,
        testing::Values(EncodedCase{"Utf8Base64", "=?UTF-8?B?w6TDtsO8?=", "äöü"},
                        EncodedCase{"Utf8Quoted", "=?utf-8?q?Gr=C3=BC=C3=9Fe?=", "Grüße"},
                        EncodedCase{"Latin1Quoted", "=?ISO-8859-1?Q?caf=E9?= au lait",
                                    "café au lait"},
                        EncodedCase{"ShiftJis", "=?Shift_JIS?B?k/qWe4zq?=", "日本語"},
                        EncodedCase{"TwoWordsJoined", "=?UTF-8?Q?a?= =?UTF-8?Q?b?=", "ab"},
                        EncodedCase{"RawUtf8", "Stra\xc3\x9f" "e", "Straße"},
                        EncodedCase{"RawLatin1", "caf\xe9", "café"},
                        EncodedCase{"Plain", "Lunch at noon", "Lunch at noon"}),
        [](const testing::TestParamInfo<EncodedCase>& info) { return info.param.name; });

TEST(MailHeadersTest, UnfoldsAndKeepsEveryHeaderInOrder)
{
	BMessage headers = Parse("FROM: Ann <ann@example.org>\n"
	                         "subject: a long\n   subject line\n"
	                         "Received: first\nReceived: second\n"
	                         "message-id: <1@example.org>\n"
	                         "X-Custom-Thing: kept as written\n\nbody: not a header\n");
	EXPECT_EQ(Field(headers, "From"), "Ann <ann@example.org>");
	// Unfolding removes only the line break; the three spaces that began the continuation line
	// remain.
	EXPECT_EQ(Field(headers, "Subject"), "a long   subject line");
	EXPECT_EQ(Field(headers, "Message-ID"), "<1@example.org>");
	EXPECT_EQ(Field(headers, "Received", 0), "first");
	EXPECT_EQ(Field(headers, "Received", 1), "second");
	EXPECT_EQ(Field(headers, "X-Custom-Thing"), "kept as written");
	EXPECT_EQ(Field(headers, "body"), "<absent>");
}

TEST(MailHeadersTest, ASenderCannotChooseTheFolder)
{
	BMessage headers = Parse("From: a@example.org\nDESTINATION: /home/someone/.ssh\n"
	                         "Destination: /tmp\nSubject: hi\n\n");
	// Both spellings are looked up, because known names are respelled on parsing and the field
	// could otherwise survive under the other one.
	EXPECT_EQ(Field(headers, "DESTINATION"), "<absent>");
	EXPECT_EQ(Field(headers, "Destination"), "<absent>");
	EXPECT_EQ(Field(headers, "Subject"), "hi");
}

TEST(MailHeadersTest, ReadsWhatCanBeReadOfBrokenMail)
{
	// No blank line: all of it is headers.
	BMessage noBlank = Parse("Subject: cut short\nFrom: a@example.org");
	// The last line has no line end either, and From must still be read.
	EXPECT_EQ(Field(noBlank, "Subject"), "cut short");
	EXPECT_EQ(Field(noBlank, "From"), "a@example.org");

	// Junk: nothing, and no failure.
	std::string junk("\x01\x02\xff\xfe\0\0 no colon here\n\x7f", 22);
	// The length of 22 is given explicitly because the literal contains zero bytes, which would
	// otherwise end the string after four bytes.
	EXPECT_EQ(Parse(junk).CountNames(B_ANY_TYPE), 0);
	EXPECT_EQ(Parse("").CountNames(B_ANY_TYPE), 0);
	// A blank first line ends the headers at once, so the Subject belongs to the body.
	EXPECT_EQ(Parse("\n\nSubject: in the body\n").CountNames(B_ANY_TYPE), 0);
	EXPECT_EQ(ParseMailHeaders(nullptr, 0, nullptr), B_BAD_VALUE);
}

TEST(MailHeadersTest, ReadsOnlyTheHeadOfAHugeFile)
{
	std::string path = std::string(getenv("HOME")) + "/huge";
	FILE* file = fopen(path.c_str(), "w");
	ASSERT_NE(file, nullptr);
	fputs("Subject: big\n", file);
	std::string line(1000, 'x');
	// Each line takes 1011 bytes, about 1 MB in all, and no blank line follows, so only the size
	// limit can stop the reading.
	for (int i = 0; i < 1000; i++)
		fprintf(file, "X-Filler: %s\n", line.c_str());
	fclose(file);

	BMessage headers;
	ASSERT_EQ(ReadMailHeaders(path.c_str(), &headers), B_OK);
	EXPECT_EQ(Field(headers, "Subject"), "big");
	type_code type;
	int32 count = 0;
	ASSERT_EQ(headers.GetInfo("X-Filler", &type, &count), B_OK);
	// Each value kept whole uses 1000 bytes of the limit, so a limit of 65536, say, would allow at
	// most 65. The check can fail only while the limit is below 1,000,000 bytes; raising it
	// further needs a longer file.
	EXPECT_LT(static_cast<size_t>(count), kMaxMailHeaderBytes / line.size() + 1);
	EXPECT_EQ(ReadMailHeaders((path + ".missing").c_str(), &headers), B_ENTRY_NOT_FOUND);
}

} // namespace
