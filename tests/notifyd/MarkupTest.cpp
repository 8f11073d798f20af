// Body markup made plain text: the tags notifying programs use, entities,
// unknown tags, and markup that is not well formed, which stays as it is.
#include <gtest/gtest.h>

#include "Markup.h"

namespace {

// One row of the table below. The name becomes part of the test's name through the lambda that
// ends the table, so it must be unique and hold only letters, digits and underscores.
struct MarkupCase {
	const char* name;
	const char* markup;
	const char* plain;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MarkupCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const MarkupCase& c, std::ostream* os)
{
	*os << c.name;
}

class MarkupToPlain : public testing::TestWithParam<MarkupCase> {};

TEST_P(MarkupToPlain, Converts)
{
	EXPECT_EQ(notifyd::PlainTextFromMarkup(GetParam().markup), GetParam().plain);
}

// In UnclosedQuoteStays the quote opened after href= never ends, so the first > belongs to the
// value and the opening tag stays as text, while the closing tag is still dropped.
// InvalidCodePointsStay covers zero, a surrogate, the value one past U+10FFFF and references
// without digits.
INSTANTIATE_TEST_SUITE_P(
        Cases, MarkupToPlain,
        testing::Values(
                MarkupCase{"PlainTextUnchanged", "Line one\nline two", "Line one\nline two"},
                MarkupCase{"StyleTagsDropped", "<b>bold</b> <i>it</i> <u>under</u>", "bold it under"},
                MarkupCase{"TagNamesAnyCase", "<B>x</B><I>y</i>", "xy"},
                MarkupCase{"LinkKeepsItsText", "see <a href=\"https://x.org/?a=1&amp;b=2\">the page</a>",
                           "see the page"},
                MarkupCase{"ImageGivesItsAlt", "<img src=\"a.png\" alt=\"[photo &amp; more]\"/> here",
                           "[photo & more] here"},
                MarkupCase{"ImageWithoutAlt", "a<img src='x.png'>b", "ab"},
                MarkupCase{"UnknownTagsDropped", "<span foreground='red'>red</span><br/>x",
                           "redx"},
                MarkupCase{"NamedEntities", "&amp; &lt; &gt; &quot; &apos;", "& < > \" '"},
                MarkupCase{"NumericEntities", "&#65;&#x42;&#X43; &#8364; &#x1F600;",
                           "ABC \xe2\x82\xac \xf0\x9f\x98\x80"},
                MarkupCase{"UnknownEntityStays", "&nbsp; &foo", "&nbsp; &foo"},
                MarkupCase{"InvalidCodePointsStay", "&#0; &#xD800; &#x110000; &#; &#x;",
                           "&#0; &#xD800; &#x110000; &#; &#x;"},
                MarkupCase{"LoneAngleBracketsStay", "1 < 2 and 3 > 2", "1 < 2 and 3 > 2"},
                MarkupCase{"UnclosedTagStays", "text <b unclosed", "text <b unclosed"},
                MarkupCase{"UnclosedQuoteStays", "<a href=\"x>link</a>", "<a href=\"x>link"},
                MarkupCase{"NotATagStays", "<3 <!-- c --> </>", "<3 <!-- c --> </>"},
                MarkupCase{"AmpersandAtTheEnd", "fish &", "fish &"},
                MarkupCase{"EntityInsideText", "Tom&amp;Jerry", "Tom&Jerry"},
                MarkupCase{"Empty", "", ""}),
        [](const testing::TestParamInfo<MarkupCase>& info) { return info.param.name; });

TEST(CutText, CutsOnACharacterBoundaryAndMarksTheCut)
{
	EXPECT_EQ(notifyd::CutText("short", 10), "short");
	// The limit counts bytes and includes the mark: the ellipsis takes three, so 6 - 3 = 3 letters
	// remain.
	EXPECT_EQ(notifyd::CutText("abcdefghij", 6), "abc\xe2\x80\xa6");
	// "é" is two bytes: a cut inside it backs up to before it.
	const std::string text = "ab\xc3\xa9\xc3\xa9\xc3\xa9";
	// The text has 2 + 3 x 2 = 8 bytes, one over the limit. Beside the three-byte mark 4 bytes are
	// left, room for "ab" and one "é".
	const std::string cut = notifyd::CutText(text, 7);
	EXPECT_EQ(cut, "ab\xc3\xa9\xe2\x80\xa6");
	EXPECT_LE(cut.size(), 7u);
}

} // namespace
