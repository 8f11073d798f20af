// BFont: the system fonts, real metrics, widths that add up and scale, and
// text from outside (any UTF-8, invalid bytes, NUL bytes).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Font.h"
#include "FontFace.h"

TEST(FontTest, SystemFontsAreDejaVuSansPlainAndBold)
{
	font_family family;
	font_style style;
	be_plain_font->GetFamilyAndStyle(&family, &style);
	EXPECT_STREQ(family, "DejaVu Sans");
	EXPECT_FLOAT_EQ(be_plain_font->Size(), 12.0f);
	EXPECT_EQ(be_plain_font->Face(), B_REGULAR_FACE);
	be_bold_font->GetFamilyAndStyle(&family, &style);
	EXPECT_STREQ(style, "Bold");
	EXPECT_EQ(be_bold_font->Face(), B_BOLD_FACE);
	EXPECT_GT(be_bold_font->StringWidth("Bellwether"), be_plain_font->StringWidth("Bellwether"));
}

TEST(FontTest, HeightsAreTheFontsOwnAndScaleWithTheSize)
{
	font_height h12;
	be_plain_font->GetHeight(&h12);
	// DejaVu Sans: ascent 0.928 and descent 0.236 of the size.
	EXPECT_NEAR(h12.ascent, 12 * 0.928, 0.6);
	EXPECT_NEAR(h12.descent, 12 * 0.236, 0.6);
	EXPECT_GE(h12.leading, 0.0f);
	BFont big(be_plain_font);
	big.SetSize(24);
	font_height h24;
	big.GetHeight(&h24);
	EXPECT_NEAR(h24.ascent, 2 * h12.ascent, 0.6);
	EXPECT_NEAR(big.StringWidth("notification"), 2 * be_plain_font->StringWidth("notification"),
	            1.0);
}

TEST(FontTest, WidthsAreExactForPrefixesAndAddUpWithoutKerningSurprises)
{
	const BFont& font = *be_plain_font;
	const char* text = "aaa bbb ccc";
	EXPECT_FLOAT_EQ(font.StringWidth(text, 7), font.StringWidth("aaa bbb"));
	EXPECT_FLOAT_EQ(font.StringWidth(text, 1000), font.StringWidth(text)); // stops at the NUL
	EXPECT_FLOAT_EQ(font.StringWidth(text, 0), 0.0f);
	EXPECT_FLOAT_EQ(font.StringWidth(nullptr), 0.0f);
	EXPECT_FLOAT_EQ(font.StringWidth(""), 0.0f);
	float a = font.StringWidth("aaa");
	EXPECT_GT(a, 0.0f);
	EXPECT_NEAR(font.StringWidth("aaaaaa"), 2 * a, 0.01);
	// The cache answers the same as a fresh measure.
	EXPECT_FLOAT_EQ(font.StringWidth(text), font.StringWidth(std::string(text).c_str()));
}

TEST(FontTest, AnyUtf8MeasuresAndInvalidBytesCountAsReplacementCharacters)
{
	const BFont& font = *be_plain_font;
	for (const char* text : {"Café déjà vu", "通知が届きました", "🔔 ding", "שלום", "a\tb\nc"})
		EXPECT_GT(font.StringWidth(text), 0.0f) << text;
	const char invalid[] = "ab\xff\xfe\xc3";
	float width = font.StringWidth(invalid);
	EXPECT_GT(width, font.StringWidth("ab"));
	EXPECT_FLOAT_EQ(font.StringWidth("a\xff"), font.StringWidth("a\xef\xbf\xbd")); // U+FFFD
}

TEST(FontTest, CopyFromTakesWhatTheMaskNames)
{
	BFont font(be_plain_font);
	BFont big(be_bold_font);
	big.SetSize(30);
	font.CopyFrom(big, B_FONT_SIZE);
	EXPECT_FLOAT_EQ(font.Size(), 30);
	EXPECT_EQ(font.Face(), B_REGULAR_FACE);
	font.CopyFrom(big, B_FONT_ALL);
	EXPECT_EQ(font, big);
	EXPECT_NE(font, *be_plain_font);
	font.SetSize(-3);
	EXPECT_GT(font.Size(), 0.0f);
}

TEST(FontTest, FastWidthsAgreeWithShapedText)
{
	// Latin text is measured by adding cached advances; it must give what
	// shaping the whole text gives, in every system font and size.
	const char* texts[] = {"Re: the meeting on Thursday is moved to ",
	                       "AVAVA Tee WAVE fi fl ffi",
	                       "Ångström — naïve café, 100 % façade",
	                       "x    y",
	                       "()[]{}<>.,;:!?'\"/\\|-_=+*&^%$#@~`",
	                       "Zwölf Boxkämpfer jagen Viktor quer über den großen Sylter Deich",
	                       "Съешь же ещё этих мягких французских булок",
	                       "Ξεσκεπάζω τὴν ψυχοφθόρα βδελυγμία",
	                       "ǅǈǋ ʃʒɲ ˈˌ Ωμέγα Ёжик"};
	for (const BFont* font : {be_plain_font, be_bold_font, be_fixed_font}) {
		for (float size : {10.0f, 12.0f, 14.0f, 17.5f}) {
			BFont sized(font);
			sized.SetSize(size);
			for (const char* text : texts) {
				EXPECT_NEAR(sized.StringWidth(text), sized.Face_()->ShapedWidth(text), 0.002)
				        << text << " at " << size;
			}
		}
	}
}
