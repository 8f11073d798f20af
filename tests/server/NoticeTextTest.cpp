// What one notice keeps of its texts: the body cut to 32,767 bytes after
// tab expansion, the title and application name to one sane heading line,
// each on a UTF-8 character boundary; and a notice that brings far more
// keeps only that.
#include <gtest/gtest.h>

#include <string>

#include "InfoView.h"
#include "InfoWindow.h"
#include "NoticeText.h"
#include "ServerHarness.h"

using namespace Bellwether;

namespace {

std::string Repeat(const std::string& piece, size_t times)
{
	std::string text;
	for (size_t i = 0; i < times; i++)
		text += piece;
	return text;
}

struct CutCase {
	const char* name;
	std::string text;
	size_t limit;
	size_t tabBytes;
	std::string expected;
};

void PrintTo(const CutCase& c, std::ostream* os)
{
	*os << c.name;
}

class NoticeTextCut : public testing::TestWithParam<CutCase> {};

TEST_P(NoticeTextCut, KeepsWhatFitsOnACharacterBoundary)
{
	const CutCase& c = GetParam();
	EXPECT_EQ(std::string(CutText(c.text.c_str(), c.limit, c.tabBytes).String()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
        Cases, NoticeTextCut,
        testing::Values(
                CutCase{"ShortTextIsKept", "hello", 1024, 1, "hello"},
                CutCase{"ExactlyTheLimitIsKept", Repeat("a", 1024), 1024, 1, Repeat("a", 1024)},
                CutCase{"LongerIsCutAtTheLimit", Repeat("a", 2000), 1024, 1, Repeat("a", 1024)},
                // 3-byte characters: 341 of them fit in 1,024 bytes.
                CutCase{"ThreeByteCharacterIsNotSplit", Repeat("\u20ac", 400), 1024, 1,
                        Repeat("\u20ac", 341)},
                CutCase{"FourByteCharactersFitExactly", Repeat("\U0001F600", 300), 1024, 1,
                        Repeat("\U0001F600", 256)},
                // A tab lays out as four spaces: 8,191 tabs are 32,764 bytes.
                CutCase{"TabsCountAsFourInTheBody", Repeat("\t", 10000), kMaxBodyBytes, 4,
                        Repeat("\t", 8191)},
                CutCase{"EmptyStaysEmpty", "", 10, 1, ""}),
        [](const testing::TestParamInfo<CutCase>& info) { return info.param.name; });

TEST(NoticeTextCut, NullIsEmpty)
{
	EXPECT_STREQ(CutText(NULL, 10).String(), "");
}

TEST(NoticeText, AHugeNoticeKeepsOnlyWhatItCanShow)
{
	// Three megabytes of body in 3-byte characters, with a title and an
	// application name far longer than any panel.
	const std::string body = Repeat("\u20ac", 1'000'000);
	const std::string title = Repeat("T", 5000);
	const std::string app = Repeat("A", 1000);
	bwtest::ServerHarness server;
	BMessage reply = server.SendToApp(bwtest::Notice(title.c_str(), body.c_str(), app.c_str()));
	EXPECT_EQ(reply.GetInt32("error", -1), 0);
	server.Locked([&] {
		ASSERT_EQ(server.Window()->CountInfoViews(), 1);
		InfoView* view = server.Window()->InfoViewAt(0);
		EXPECT_EQ(std::string(view->Text().String()), Repeat("\u20ac", kMaxBodyBytes / 3));
		EXPECT_EQ(std::string(view->Title().String()), Repeat("T", kMaxTitleBytes));
		EXPECT_EQ(std::string(view->App().String()), Repeat("A", kMaxAppBytes));
	});
}

} // namespace
