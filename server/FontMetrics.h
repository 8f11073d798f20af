// SystemFontMetrics: the text layout's measures taken from the system fonts
// (be_bold_font for the heading line, be_plain_font for the rest). Any
// thread; the fonts never change.
#pragma once

#include <Font.h>

#include "TextLayout.h"

namespace Bellwether {

class SystemFontMetrics : public LayoutMetrics {
public:
	SystemFontMetrics()
	{
		be_bold_font->GetHeight(&fBold);
		be_plain_font->GetHeight(&fPlain);
	}
	float HeadingHeight() const override { return fBold.ascent + fBold.descent + fBold.leading; }
	float HeadingDescent() const override { return fBold.descent; }
	float LineHeight() const override { return fPlain.ascent + fPlain.descent + fPlain.leading; }
	float PlainWidth(const char* text, int32 length) const override
	{
		return be_plain_font->StringWidth(text, length);
	}

private:
	font_height fBold;
	font_height fPlain;
};

} // namespace Bellwether
