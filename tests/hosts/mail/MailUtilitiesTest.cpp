// The mail kit's text helpers against tables: thread subjects, address
// names and dates in the forms mail really carries.
#include <gtest/gtest.h>

#include <ostream>

#include <MailUtilities.h>

namespace {

// One row of a table: the text given to a helper and the text the helper must leave. The subject
// and the address tests share it.
struct TextCase {
	const char* input;
	const char* expected;
};

// gtest finds this by the argument's namespace, so it has to stay beside TextCase. Without it a
// failing case would be shown as the struct's raw bytes, which are only two pointers.
void PrintTo(const TextCase& test, std::ostream* out)
{
	*out << '"' << test.input << '"';
}

class SubjectToThreadTest : public testing::TestWithParam<TextCase> {};

TEST_P(SubjectToThreadTest, StripsPrefixesAndTags)
{
	BString subject(GetParam().input);
	// The helper rewrites the string in place, so the literal is copied into a BString first.
	SubjectToThread(subject);
	// Compares characters; EXPECT_EQ on two char pointers would compare addresses.
	EXPECT_STREQ(subject.String(), GetParam().expected);
}

// Prefixes and tags go in turns until neither is left at the front: "[bellwether-dev] Re: [PATCH]
// fix" loses a tag, a prefix and a tag and leaves "fix". Only the front counts, so "Lunch Re:
// later" stays whole. A count must be a number ("Re[3]:" goes, "Re[x]:" stays), and a tag needs
// its closing bracket.
INSTANTIATE_TEST_SUITE_P(
        Subjects, SubjectToThreadTest,
        testing::Values(TextCase{"Lunch", "Lunch"}, TextCase{"Re: Lunch", "Lunch"},
                        TextCase{"RE: re: Re:Lunch", "Lunch"}, TextCase{"Fwd: Lunch", "Lunch"},
                        TextCase{"FW: Lunch", "Lunch"}, TextCase{"AW: WG: Lunch", "Lunch"},
                        TextCase{"Re[3]: Lunch", "Lunch"}, TextCase{"Re^2: Lunch", "Lunch"},
                        TextCase{"Re : Lunch", "Lunch"},
                        TextCase{"[bellwether-dev] Re: [PATCH] fix", "fix"},
                        TextCase{"Re: [list] Fwd: Lunch  ", "Lunch"},
                        TextCase{"  Re: ", ""}, TextCase{"[only a tag]", ""}, TextCase{"", ""},
                        TextCase{"Reply needed", "Reply needed"},
                        TextCase{"Regarding: the plan", "Regarding: the plan"},
                        TextCase{"Re[x]: odd count", "Re[x]: odd count"},
                        TextCase{"[unclosed tag", "[unclosed tag"},
                        TextCase{"Lunch Re: later", "Lunch Re: later"},
                        TextCase{"Re: äöü", "äöü"}, TextCase{".hidden", ".hidden"}));

class AddressNameTest : public testing::TestWithParam<TextCase> {};

TEST_P(AddressNameTest, GivesTheDisplayName)
{
	BString address(GetParam().input);
	extract_address_name(address);
	EXPECT_STREQ(address.String(), GetParam().expected);
}

// The display name wins wherever it stands, before the angle brackets or in parentheses after the
// address. Quotes go and escaped quotes lose their backslash; encoded words are decoded, so =E9 in
// ISO-8859-1 gives "é". With no name the bare address is left, without brackets or outer spaces. A
// list gives the first entry's name only.
INSTANTIATE_TEST_SUITE_P(
        Addresses, AddressNameTest,
        testing::Values(TextCase{"Ann Example <ann@example.org>", "Ann Example"},
                        TextCase{"\"Example, Ann\" <ann@example.org>", "Example, Ann"},
                        TextCase{"\"Ann \\\"the ace\\\" Example\" <ann@example.org>",
                                 "Ann \"the ace\" Example"},
                        TextCase{"ann@example.org (Ann Example)", "Ann Example"},
                        TextCase{"ann@example.org", "ann@example.org"},
                        TextCase{"<ann@example.org>", "ann@example.org"},
                        TextCase{"  ann@example.org  ", "ann@example.org"},
                        TextCase{"Ann <ann@example.org>, Bob <bob@example.org>", "Ann"},
                        TextCase{"=?ISO-8859-1?Q?Andr=E9?= <andre@example.org>", "André"},
                        TextCase{"Jörg Müller <jm@example.de>", "Jörg Müller"},
                        TextCase{"", ""}));

struct DateCase {
	const char* date;
	time_t expected; // -1: no date
};

void PrintTo(const DateCase& test, std::ostream* out)
{
	*out << '"' << test.date << '"';
}

class DateParserTest : public testing::TestWithParam<DateCase> {};

// The zone offset is subtracted to reach UTC: 14:30 at +0530 and 04:00 at -0500 are both 09:00
// UTC. Named zones work alike, so 01:00 PST adds eight hours and 02:00 PDT seven. Two-digit years
// take the near century: 26 is 2026, and 99 is 1999, whose last second is 946684799.
TEST_P(DateParserTest, GivesSecondsSinceTheEpoch)
{
	EXPECT_EQ(ParseDateWithTimeZone(GetParam().date), GetParam().expected) << GetParam().date;
}

// 1797930000 is Tue, 22 Dec 2026 09:00:00 UTC.
INSTANTIATE_TEST_SUITE_P(
        Dates, DateParserTest,
        testing::Values(DateCase{"Tue, 22 Dec 2026 09:00:00 +0000", 1797930000},
                        DateCase{"Tue, 22 Dec 2026 10:00:00 +0100", 1797930000},
                        DateCase{"Tue, 22 Dec 2026 04:00:00 -0500", 1797930000},
                        DateCase{"Tue, 22 Dec 2026 14:30:00 +0530", 1797930000},
                        DateCase{"22 Dec 2026 09:00:00 GMT", 1797930000},
                        DateCase{"Tue, 22 Dec 2026 09:00:00 UT", 1797930000},
                        DateCase{"Tue, 22 Dec 2026 04:00:00 EST", 1797930000},
                        DateCase{"Tue, 22 Dec 2026 01:00:00 PST", 1797930000},
                        DateCase{"Tue, 22 Dec 2026 02:00:00 PDT", 1797930000},
                        DateCase{"Tue, 22 Dec 26 09:00:00 GMT", 1797930000},
                        DateCase{"Tue, 22 Dec 2026 09:00 +0000", 1797930000},
                        DateCase{"Tue, 22 Dec 2026 09:00:00 +0000 (UTC)", 1797930000},
                        DateCase{"Tue,22 Dec 2026 09:00:00 -0000", 1797930000},
                        DateCase{"Fri, 1 Jan 1970 00:00:00 +0000 CET", 0},
                        DateCase{"Wed, 31 Dec 99 23:59:59 +0000", 946684799},
                        DateCase{"not a date", -1}, DateCase{"", -1},
                        DateCase{"Tue, 32 Dec 2026 09:00:00 +0000", -1}));

// Kept out of the table because PrintTo streams the date, which must not be a null pointer. The
// table's runs are named Dates/DateParserTest, so this plain TEST does not mix fixture classes
// with them.
TEST(DateParserTest, NoTextIsNoDate)
{
	EXPECT_EQ(ParseDateWithTimeZone(nullptr), -1);
}

} // namespace
