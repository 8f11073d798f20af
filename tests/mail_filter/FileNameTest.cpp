// generateFileName against real header sets: thread subject, local time
// stamp, sender's name, the 222-byte cut, the replaced characters and the
// collapsed spaces.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <MailFileName.h>

#include "BellwetherDisplay.h"
#include "FilterFixture.h"

using namespace mailtest;

namespace {

// Runs generateFileName over a table of header sets and compares the whole name, which is built
// from the subject, a local time stamp and the sender. Each row sets the time zone first, then
// adds only the headers that are not NULL. The test also checks the Date header afterwards,
// because the call fills in a missing one. The long strings before the table are sized so that the
// 222-byte limit falls at a chosen place.
struct NameCase {
	const char* name;
	const char* subject; // NULL: no "Subject"
	const char* from;    // NULL: no "From"
	const char* date;    // NULL: no "Date"
	std::string expected;
	// A POSIX TZ string, in which the sign is reversed: "JST-9" is nine hours ahead of UTC, so
	// 09:00 becomes 180000.
	const char* zone = "UTC";
};

void PrintTo(const NameCase& test, std::ostream* out)
{
	*out << test.name;
}

class FileNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(FileNameTest, Names)
{
	const NameCase& test = GetParam();
	// Must come before generateFileName, which writes the stamp in local time.
	SetTimeZone(test.zone);
	BMessage headers;
	// NULL leaves the header out altogether, which is not the same as an empty value.
	if (test.subject)
		headers.AddString("Subject", test.subject);
	if (test.from)
		headers.AddString("From", test.from);
	if (test.date)
		headers.AddString("Date", test.date);
	// A date that cannot be read takes the time the message arrived.
	MailArrivalTime arrival(1797930000); // Tue, 22 Dec 2026 09:00:00 UTC
	EXPECT_EQ(std::string(generateFileName(&headers).String()), test.expected);
	// A date that was given stays as it was, even when it cannot be read; only a missing one is
	// written into the headers.
	EXPECT_STREQ(headers.GetString("Date", ""), test.date ? test.date : kMissingMailDate);
}

// 200 bytes, a space, the 14-digit stamp and another space make 216, which leaves six bytes for
// the sender: "Bob_Sm". These strings are static because the rows keep pointers into them.
const std::string kLongA(200, 'a');
// 210 bytes and a space leave room for 11 digits of the stamp. The 100 spaces count towards the
// limit and shrink to one only afterwards, so the result is far shorter than 222 bytes.
const std::string kSpaced = std::string(100, 'a') + std::string(100, ' ') + std::string(10, 'b');
// The limit counts bytes, not characters: after 221 letters only the first byte of the two-byte
// "\xc3\xa9" fits, and the name ends in it.
const std::string kStraddling = std::string(221, 'a') + "\xc3\xa9z";

// In ListReply both the reply prefix and the list tag go, and 18:04:11 -0800 moves to 02:04:11 on
// the next day. A subject that is nothing but prefixes counts as none. A leading dot gets an
// underscore in front instead of being replaced. The sender's name may also come from a comment in
// parentheses, and the bare address serves when there is no name.
INSTANTIATE_TEST_SUITE_P(
        Headers, FileNameTest,
        testing::Values(
                NameCase{"ListReply", "Re: [bellwether-dev] Release 0.2 is out",
                         "Ann Example <ann@example.org>", "Mon, 21 Dec 2026 18:04:11 -0800",
                         "Release 0.2 is out 20261222020411 Ann Example"},
                NameCase{"GermanForward", "Fwd: AW: Rechnung Nr. 4711", "Jörg Müller <jm@example.de>",
                         "Tue, 22 Dec 2026 10:15:00 +0100", "Rechnung Nr. 4711 20261222091500 Jörg Müller"},
                NameCase{"CommentName", "Cron <root@host> run-parts /etc/cron.daily",
                         "root@localhost (Cron Daemon)", "22 Dec 2026 03:00:00 GMT",
                         "Cron _root@host_ run-parts _etc_cron.daily 20261222030000 Cron Daemon"},
                NameCase{"LeadingDot", ".profile changed", "ops@example.org",
                         "Tue, 22 Dec 2026 09:00:00 +0000", "_.profile changed 20261222090000 ops@example.org"},
                NameCase{"EmptyThreadSubject", "Re: Fwd: ", "a@example.org",
                         "Tue, 22 Dec 2026 09:00:00 +0000", "No Subject 20261222090000 a@example.org"},
                NameCase{"NoSubject", nullptr, "a@example.org", "Tue, 22 Dec 2026 09:00:00 +0000",
                         "No Subject 20261222090000 a@example.org"},
                NameCase{"NoSender", "hi", nullptr, "Tue, 22 Dec 2026 09:00:00 +0000",
                         "hi 20261222090000 "},
                NameCase{"Replacements", "Build 'nightly' failed! \"tests\" <3/4>", "\"Q/A!\" <qa@example.org>",
                         "Tue, 22 Dec 2026 09:00:00 +0000",
                         "Build _nightly_ failed_ _tests_ _3_4_ 20261222090000 Q_A_"},
                NameCase{"SpacesCollapse", "a  b     c", "Ann   Example <a@example.org>",
                         "Tue, 22 Dec 2026 09:00:00 +0000", "a b c 20261222090000 Ann Example"},
                NameCase{"NoDateGetsTheFixedOne", "hi", "a@example.org", nullptr,
                         "hi 19700101000000 a@example.org"},
                NameCase{"FixedDateInLocalTime", "hi", "a@example.org", nullptr,
                         "hi 19700101010000 a@example.org", "CET-1"},
                NameCase{"LocalTimeZone", "hi", "a@example.org", "Tue, 22 Dec 2026 09:00:00 +0000",
                         "hi 20261222180000 a@example.org", "JST-9"},
                NameCase{"UnreadableDate", "hi", "a@example.org", "yesterday, around noon",
                         "hi 20261222090000 a@example.org"},
                NameCase{"CutAt222Bytes", kLongA.c_str(), "Bob/Smith <bob@example.org>",
                         "Tue, 22 Dec 2026 09:00:00 +0000", kLongA + " 20261222090000 Bob_Sm"},
                NameCase{"CutBeforeCollapsing", kSpaced.c_str(), "s@example.org",
                         "Tue, 22 Dec 2026 09:00:00 +0000",
                         std::string(100, 'a') + " " + std::string(10, 'b') + " 20261222090"},
                NameCase{"CutInsideACharacter", kStraddling.c_str(), "s@example.org",
                         "Tue, 22 Dec 2026 09:00:00 +0000", std::string(221, 'a') + "\xc3"}),
        [](const testing::TestParamInfo<NameCase>& info) { return info.param.name; });

} // namespace
