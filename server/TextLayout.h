// TextLayout: the line-breaking of a notice, apart from any view. It turns
// the application title, the title and the body of a notice into positioned
// lines and the height they need, measuring with a LayoutMetrics, so that
// tests can drive it with a font of known widths and InfoView drives it
// with the real fonts. Pure computation: any thread, no shared state.
//
// Break positions and lengths are 32-bit; the notice cuts its texts before
// they come here (NoticeText.h), so a body is at most 32,767 bytes after
// tab expansion.
#pragma once

#include <vector>

#include <Point.h>
#include <String.h>
#include <SupportDefs.h>

namespace Bellwether {

// Measures for one layout: the heading line is set in the bold font, every
// other line in the plain font.
class LayoutMetrics {
public:
	virtual ~LayoutMetrics() = default;
	virtual float HeadingHeight() const = 0;  // ascent + descent + leading, bold
	virtual float HeadingDescent() const = 0; // descent, bold
	virtual float LineHeight() const = 0;     // ascent + descent + leading, plain
	// Width in pixels of `length` bytes of `text` in the plain font.
	virtual float PlainWidth(const char* text, int32 length) const = 0;
};

struct LayoutInput {
	const char* app = "";
	const char* title = "";
	const char* text = "";
	float width = 0; // the notice's bounds width
	bool hasIcon = false;
	float iconRight = 0;     // right edge of the icon's bounds (edge length - 1)
	float iconHeight = 0;    // height of the icon's bounds (edge length - 1)
	int32 titlePosition = 0; // 1: heading at the text origin, else at x = 2
};

struct LayoutLine {
	bool heading = false; // drawn in the bold font
	BString text;
	BPoint location; // start of the baseline
};

struct LayoutResult {
	std::vector<LayoutLine> lines; // in the order they were made: heading first
	float height = 0;              // what the content needs, in pixels
};

// The body's break characters: space, newline, hyphen, backslash, slash.
bool IsBreakCharacter(char c);

LayoutResult LayOutText(const LayoutInput& input, const LayoutMetrics& metrics);

} // namespace Bellwether
