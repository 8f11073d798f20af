// The notice layout: a heading line, a title line and the body wrapped at
// its break characters. A line ends at a break position p when the text from
// the line's start up to the next break (or to the end of the body) would be
// wider than the room; the break character then opens the next line, except
// that one leading space of a wrapped line is dropped. A word wider than the
// room is never split. Lines that end at a newline, and the line after them,
// are indented less than wrapped lines (2 and 0 pixels instead of 4).
//
// Text in scripts written without spaces (Chinese, Japanese, Korean, Thai)
// may also break between its characters where Unicode allows it
// (ScriptBreaks); such a break works as a break character does, except that
// no character is taken from either line.
#include "TextLayout.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "ScriptBreaks.h"

namespace Bellwether {

namespace {

constexpr float kTopMargin = 2.0f;
constexpr float kTextOrigin = 4.0f;
constexpr float kHeadingX = 2.0f;
constexpr float kBottomMargin = 4.0f;

std::string ExpandTabs(const char* text)
{
	std::string expanded;
	for (const char* c = text; *c != '\0'; c++) {
		if (*c == '\t')
			expanded.append("    ");
		else
			expanded.push_back(*c);
	}
	return expanded;
}

BString WithoutLeadingSpace(const std::string& body, size_t from, size_t to)
{
	if (from < to && body[from] == ' ')
		from++;
	return BString(std::string_view(body).substr(from, to - from));
}

} // namespace

bool IsBreakCharacter(char c)
{
	return c == ' ' || c == '\n' || c == '-' || c == '\\' || c == '/';
}

LayoutResult LayOutText(const LayoutInput& input, const LayoutMetrics& metrics)
{
	LayoutResult result;
	const float headingHeight = metrics.HeadingHeight();
	const float lineHeight = metrics.LineHeight();
	const float x0 = input.hasIcon ? kTextOrigin + input.iconRight : kTextOrigin;

	float y = kTopMargin + headingHeight;
	const float headingBaseline = y;
	result.lines.push_back({true, BString(input.app ? input.app : ""),
	                        BPoint(input.titlePosition == 1 ? x0 : kHeadingX, y)});
	y += headingHeight;

	result.lines.push_back({false, BString(input.title ? input.title : ""), BPoint(x0 + 2.0f, y)});
	y += lineHeight;

	const std::string body = ExpandTabs(input.text ? input.text : "");
	std::vector<size_t> breaks;
	for (size_t i = 0; i < body.size(); i++) {
		if (IsBreakCharacter(body[i]))
			breaks.push_back(i);
	}
	const std::vector<size_t> scriptBreaks = ScriptBreakOffsets(body);
	if (!scriptBreaks.empty()) {
		std::vector<size_t> merged;
		merged.reserve(breaks.size() + scriptBreaks.size());
		std::set_union(breaks.begin(), breaks.end(), scriptBreaks.begin(), scriptBreaks.end(),
		               std::back_inserter(merged));
		breaks.swap(merged);
	}
	const float room = input.width - 2.0f - x0;
	auto widthOf = [&](size_t from, size_t to) {
		return metrics.PlainWidth(body.data() + from, static_cast<int32>(to - from));
	};

	size_t lineStart = 0;
	bool afterNewline = false;
	for (size_t i = 0; i < breaks.size(); i++) {
		const size_t p = breaks[i];
		if (body[p] == '\n') {
			result.lines.push_back(
			        {false, BString(std::string_view(body).substr(lineStart, p - lineStart)),
			         BPoint(x0 + 2.0f, y)});
			afterNewline = true;
			y += lineHeight;
			lineStart = p + 1;
			continue;
		}
		const size_t measureEnd = i + 1 < breaks.size() ? breaks[i + 1] : body.size();
		if (widthOf(lineStart, measureEnd) <= room)
			continue;
		result.lines.push_back({false, WithoutLeadingSpace(body, lineStart, p),
		                        BPoint(afterNewline ? x0 : x0 + 4.0f, y)});
		afterNewline = false;
		y += lineHeight;
		lineStart = p;
	}
	result.lines.push_back({false, WithoutLeadingSpace(body, lineStart, body.size()),
	                        BPoint(afterNewline ? x0 : x0 + 4.0f, y)});

	result.height = y + kBottomMargin;
	if (input.hasIcon) {
		float needed;
		if (input.titlePosition == 0)
			needed = input.iconHeight + headingBaseline + metrics.HeadingDescent() + 4.0f;
		else
			needed = input.iconHeight + 4.0f;
		if (needed > result.height)
			result.height = needed;
	}
	return result;
}

} // namespace Bellwether
