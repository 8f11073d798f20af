// The line-breaking of a notice, driven with a font whose every character is
// 10 pixels wide, so that "room for 7 characters" is an exact width.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "TextLayout.h"

using namespace Bellwether;

namespace {

// Baselines add up from these: the app line at 2 + 15 = 17, the title at 2 + 2 * 15 = 32, the
// first body line at 32 + 12 = 44. The three heights differ, so a sum built from the wrong one
// misses the expected number.
constexpr float kCharWidth = 10.0f;
constexpr float kHeading = 15.0f; // H
constexpr float kLine = 12.0f;    // L
constexpr float kDescent = 3.0f;

class FixedMetrics : public LayoutMetrics {
public:
	float HeadingHeight() const override { return kHeading; }
	float HeadingDescent() const override { return kDescent; }
	float LineHeight() const override { return kLine; }
	// The length is a count of bytes and the text is ignored, which is exact for ASCII; a
	// three-byte UTF-8 character would measure 30 pixels here, hence CharacterMetrics for the
	// other scripts.
	float PlainWidth(const char*, int32 length) const override { return length * kCharWidth; }
};

// A notice width that leaves room for exactly `chars` characters without an
// icon (room = width - 2 - x0, x0 = 4).
float WidthForChars(int chars)
{
	// The 6 is the 2 at the right plus x0 = 4: 7 characters give a width of 76 and a room of 70.
	return chars * kCharWidth + 6.0f;
}

struct BodyLine {
	std::string text;
	// In the cases below it is 4 for a line with no newline on either side, 2 for a line that a
	// newline ends, and 0 for a line that follows one.
	float dx; // x relative to x0
};

struct BodyCase {
	// Also becomes the suffix of the generated test name, so it must be unique within its suite
	// and made of letters, digits or underscores.
	const char* name;
	const char* body;
	int roomChars;
	std::vector<BodyLine> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BodyCase; without it a failing case is shown as raw bytes.
void PrintTo(const BodyCase& c, std::ostream* os)
{
	*os << c.name;
}

class ServerLayoutBody : public testing::TestWithParam<BodyCase> {};

TEST_P(ServerLayoutBody, LaysOutTheBodyLinesAndTheirIndents)
{
	const BodyCase& c = GetParam();
	LayoutInput input;
	input.app = "App";
	input.title = "Title";
	input.text = c.body;
	input.width = WidthForChars(c.roomChars);
	LayoutResult result = LayOutText(input, FixedMetrics());

	// The app and title lines come first, so body line k is result.lines[k + 2]. The assertion has
	// to stop the test on a wrong count, or the loop would index past the end.
	ASSERT_EQ(result.lines.size(), c.expected.size() + 2);
	for (size_t k = 0; k < c.expected.size(); k++) {
		const LayoutLine& line = result.lines[k + 2];
		SCOPED_TRACE("body line " + std::to_string(k));
		EXPECT_EQ(std::string(line.text.String()), c.expected[k].text);
		EXPECT_FLOAT_EQ(line.location.x, 4.0f + c.expected[k].dx);
		EXPECT_FLOAT_EQ(line.location.y, 2 + 2 * kHeading + kLine + k * kLine);
		EXPECT_FALSE(line.heading);
	}
	// Each case must expect at least one line, since size() - 1 is unsigned and would wrap at
	// zero; an empty body meets this with one empty line. Two body lines put the last baseline at
	// 56 and the height at 60.
	const float lastBaseline = 2 + 2 * kHeading + kLine + (c.expected.size() - 1) * kLine;
	EXPECT_FLOAT_EQ(result.height, lastBaseline + 4.0f);
}

// A space at a wrap is dropped, while a slash or backslash moves down with what follows: with room
// for 10, "path/to/file" (12 characters) splits into "path/to" and "/file". A line exactly as wide
// as the room still fits, and a word wider than the room overflows whole.
INSTANTIATE_TEST_SUITE_P(
        Examples, ServerLayoutBody,
        testing::Values(BodyCase{"WrapsAtSpace", "aaa bbb ccc", 7, {{"aaa bbb", 4}, {"ccc", 4}}},
                        BodyCase{"FitsOnOneLine", "aaa bbb ccc", 11, {{"aaa bbb ccc", 4}}},
                        BodyCase{"BreakCharactersOpenTheNextLine",
                                 "well-known path/to/file",
                                 10,
                                 {{"well-known", 4}, {"path/to", 4}, {"/file", 4}}},
                        BodyCase{"Newline", "line1\nline2", 40, {{"line1", 2}, {"line2", 0}}},
                        BodyCase{"TrailingNewline", "abc\n", 40, {{"abc", 2}, {"", 0}}},
                        BodyCase{"NewlineThenWrap",
                                 "aaa bbb\nccc ddd eee",
                                 7,
                                 {{"aaa bbb", 2}, {"ccc ddd", 0}, {"eee", 4}}},
                        BodyCase{"TabBecomesFourSpaces", "x\ty", 40, {{"x    y", 4}}},
                        BodyCase{"LongWordIsNeverSplit",
                                 "abcdefghijklmnop qr",
                                 5,
                                 {{"abcdefghijklmnop", 4}, {"qr", 4}}},
                        BodyCase{"EqualWidthFits", "aaaa bb", 7, {{"aaaa bb", 4}}},
                        BodyCase{
                                "NewlineLineKeepsLeadingSpace", " a\nb", 40, {{" a", 2}, {"b", 0}}},
                        BodyCase{"Backslash", "aaa\\bbb", 4, {{"aaa", 4}, {"\\bbb", 4}}},
                        BodyCase{"Empty", "", 10, {{"", 4}}}),
        [](const testing::TestParamInfo<BodyCase>& info) { return info.param.name; });

// Scripts written without spaces break between characters where Unicode
// allows it; measured with every character (not byte) 10 pixels wide.
class CharacterMetrics : public FixedMetrics {
public:
	float PlainWidth(const char* text, int32 length) const override
	{
		int32 characters = 0;
		for (int32 i = 0; i < length; i++) {
			// UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a three-byte
			// character counts once. Stray bytes such as 0xff do not match that form and count as
			// one character each.
			if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80)
				characters++;
		}
		return characters * kCharWidth;
	}
};

// A fixture of its own, though it shares BodyCase, so that these cases run with CharacterMetrics
// and not with FixedMetrics.
class ServerLayoutScripts : public testing::TestWithParam<BodyCase> {};

TEST_P(ServerLayoutScripts, BreakBetweenCharactersWhereUnicodeAllows)
{
	const BodyCase& c = GetParam();
	LayoutInput input;
	input.text = c.body;
	input.width = WidthForChars(c.roomChars);
	LayoutResult result = LayOutText(input, CharacterMetrics());
	std::vector<std::string> lines;
	// App and title are left unset here, yet their two lines are still present, so the body starts
	// at index 2 as before.
	for (size_t k = 2; k < result.lines.size(); k++)
		lines.push_back(result.lines[k].text.String());
	std::vector<std::string> expected;
	for (const BodyLine& line : c.expected)
		expected.push_back(line.text);
	EXPECT_EQ(lines, expected);
	// The comparison above does not end the test when it fails, so the loop must also stay within
	// the lines really produced.
	for (size_t k = 0; k < c.expected.size() && k + 2 < result.lines.size(); k++)
		EXPECT_FLOAT_EQ(result.lines[k + 2].location.x, 4.0f + c.expected[k].dx) << k;
}

// "naïve café" is 10 characters but 12 bytes, so it fits the room of 11 only when characters are
// measured; "crème brûlée" is 12 characters and has to wrap. In the Thai case the vowel signs
// count as characters too: 6 + 4 exceeds 7, and the break falls between the words.
INSTANTIATE_TEST_SUITE_P(
        Scripts, ServerLayoutScripts,
        testing::Values(
                BodyCase{"Japanese",
                         "日本語の文字列を表示",
                         4,
                         {{"日本語の", 4}, {"文字列を", 4}, {"表示", 4}}},
                // A full stop never starts a line: the break moves before the
                // character ahead of it.
                BodyCase{"NoFullStopAtALineStart",
                         "日本語。文字",
                         3,
                         {{"日本", 4}, {"語。文", 4}, {"字", 4}}},
                BodyCase{"Chinese", "通知已发送到桌面", 5, {{"通知已发送", 4}, {"到桌面", 4}}},
                BodyCase{"Hangul", "안녕하세요반갑습니다", 5, {{"안녕하세요", 4}, {"반갑습니다", 4}}},
                // Thai words come from the dictionary: hello | (polite word).
                BodyCase{"Thai", "สวัสดีครับ", 7, {{"สวัสดี", 4}, {"ครับ", 4}}},
                BodyCase{"LatinThenJapanese",
                         "Bellwether通知",
                         11,
                         {{"Bellwether通", 4}, {"知", 4}}},
                BodyCase{"SpacesStillBreak", "日本 語", 2, {{"日本", 4}, {"語", 4}}},
                // Latin letters beyond ASCII break only at the break characters.
                BodyCase{"AccentedLatin",
                         "naïve café crème brûlée",
                         11,
                         {{"naïve café", 4}, {"crème", 4}, {"brûlée", 4}}},
                BodyCase{"LongLatinWordStaysWhole", "Größenänderung", 5, {{"Größenänderung", 4}}},
                // Text that is not UTF-8 is laid out at its break characters.
                BodyCase{"NotUtf8", "ab\xff\xfe cd", 3, {{"ab\xff\xfe", 4}, {"cd", 4}}}),
        [](const testing::TestParamInfo<BodyCase>& info) { return info.param.name; });

TEST(ServerLayout, HeadingAndTitlePositions)
{
	for (int32 position : {0, 1}) {
		for (bool icon : {false, true}) {
			LayoutInput input;
			input.app = "App";
			input.title = "Title";
			input.width = 296;
			input.hasIcon = icon;
			input.iconRight = 15;
			input.iconHeight = 15;
			input.titlePosition = position;
			LayoutResult result = LayOutText(input, FixedMetrics());
			// With an icon the text starts 4 pixels past its right edge: 15 + 4 = 19. Title
			// position 0 keeps the app line at x = 2 even beside an icon, while position 1 moves
			// it to x0; the title sits at x0 + 2 in both.
			const float x0 = icon ? 19.0f : 4.0f;
			ASSERT_GE(result.lines.size(), 3u);
			EXPECT_TRUE(result.lines[0].heading);
			EXPECT_EQ(BString("App"), result.lines[0].text);
			EXPECT_FLOAT_EQ(result.lines[0].location.x, position == 1 ? x0 : 2.0f);
			EXPECT_FLOAT_EQ(result.lines[0].location.y, 2 + kHeading);
			EXPECT_FLOAT_EQ(result.lines[1].location.x, x0 + 2.0f);
			EXPECT_FLOAT_EQ(result.lines[1].location.y, 2 + 2 * kHeading);
		}
	}
}

struct HeightCase {
	const char* name;
	// Edge length in pixels; the layout input gets edge - 1, because a rectangle's right and
	// bottom are inclusive, so 64 becomes 63.
	int iconEdge; // 0: no icon
	int32 titlePosition;
	float expected;
};

void PrintTo(const HeightCase& c, std::ostream* os)
{
	*os << c.name;
}

class ServerLayoutHeight : public testing::TestWithParam<HeightCase> {};

// The height is the larger of what text and icon need. The 16-pixel icon at position 0 needs 15 +
// 17 + 3 + 4 = 39, so the text's 48 stands.
TEST_P(ServerLayoutHeight, FollowsTextAndIcon)
{
	const HeightCase& c = GetParam();
	LayoutInput input;
	input.width = 296;
	input.hasIcon = c.iconEdge > 0;
	input.iconRight = c.iconEdge - 1;
	input.iconHeight = c.iconEdge - 1;
	input.titlePosition = c.titlePosition;
	EXPECT_FLOAT_EQ(LayOutText(input, FixedMetrics()).height, c.expected);
}

// Empty texts: 2 + 2H + L + 4 = 48. A 64-pixel icon with title position 0
// needs 63 + (2 + H) + descent + 4 = 87; with position 1, 63 + 4 = 67; a
// 32-pixel icon with position 1 needs 35, less than the text.
INSTANTIATE_TEST_SUITE_P(Cases, ServerLayoutHeight,
                         testing::Values(HeightCase{"NoIcon", 0, 0, 48},
                                         HeightCase{"SmallIconBelowHeading", 16, 0, 48},
                                         HeightCase{"Icon32Centred", 32, 1, 48},
                                         HeightCase{"TallIconBelowHeading", 64, 0, 87},
                                         HeightCase{"TallIconCentred", 64, 1, 67}),
                         [](const testing::TestParamInfo<HeightCase>& info) {
	                         return info.param.name;
                         });

// Break positions and lengths are 32-bit: a body far beyond 32,767 bytes
// (after tab expansion) is laid out whole, every byte on some line.
TEST(ServerLayout, LongBodyIsLaidOutWhole)
{
	std::string body;
	// The repeated piece is 20 bytes and its tab grows to four spaces, making 23; 5,000 pieces and
	// "END" come to 115,003 characters after expansion.
	while (body.size() < 100000)
		body += "word\tand-more/words ";
	body += "END";
	LayoutInput input;
	input.text = body.c_str();
	input.width = WidthForChars(40);
	LayoutResult result = LayOutText(input, FixedMetrics());

	size_t characters = 0;
	for (size_t k = 2; k < result.lines.size(); k++) {
		// No word in the body is longer than 40 characters, so none may overflow the room.
		EXPECT_LE(result.lines[k].text.Length(), 40);
		characters += result.lines[k].text.Length();
	}
	// Spaces dropped at the wraps are on no line, so the sum stays below 115,003 and is checked
	// against a lower bound.
	EXPECT_GT(characters, 100000u);
	// Catches a layout that loses the tail even though the count is high enough.
	EXPECT_TRUE(result.lines.back().text.Str().ends_with("END"));
	// Three is taken off for the app line, the title and the first body line, whose heights are
	// already in the sum.
	EXPECT_FLOAT_EQ(result.height,
	                2 + 2 * kHeading + kLine + (result.lines.size() - 3) * kLine + 4);
}

} // namespace
