// BFont: the system fonts, real metrics, widths that add up and scale, and
// text from outside (any UTF-8, invalid bytes, NUL bytes), and drawing that
// does not depend on what was drawn before.
#include <gtest/gtest.h>

#include <pango/pangocairo.h>

#include <cairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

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

TEST(FontTest, HeightsAreExactlyPangosMetrics)
{
	// The heights are read from the font itself rather than through
	// Pango's metrics of a sample sentence; they must be the same figures,
	// since line heights and the places of every line follow from them.
	// The families include one without Latin letters (the sample sentence
	// then falls back to another font) and one that is not installed.
	const char* families[] = {"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif",
	                          "NanumGothic", "Noto Color Emoji", "No Such Family"};
	const uint16 faces[] = {B_REGULAR_FACE, B_BOLD_FACE, B_ITALIC_FACE,
	                        B_BOLD_FACE | B_ITALIC_FACE};
	for (const char* family : families) {
		for (uint16 face : faces) {
			for (float size : {6.0f, 9.5f, 12.0f, 14.0f, 17.3f, 33.0f}) {
				BFont font(be_plain_font);
				font.SetFamilyAndStyle(family, nullptr);
				font.SetFace(face);
				font.SetSize(size);
				font_height height;
				font.GetHeight(&height);
				const font_height pango = font.Face_()->PangoHeight();
				EXPECT_EQ(height.ascent, pango.ascent) << family << " " << face << " " << size;
				EXPECT_EQ(height.descent, pango.descent) << family << " " << face << " " << size;
				EXPECT_EQ(height.leading, pango.leading) << family << " " << face << " " << size;
			}
		}
	}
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

TEST(FontTest, FamilyAndStyleStayWithEachCopyAndAreCutToTheirLimit)
{
	font_family family;
	font_style style;
	BFont serif;
	serif.SetFamilyAndStyle("DejaVu Serif", "Bold");
	const BFont copy(serif);
	serif.SetFamilyAndStyle(nullptr, "Book");
	serif.GetFamilyAndStyle(&family, &style);
	EXPECT_STREQ(family, "DejaVu Serif");
	EXPECT_STREQ(style, "Book");
	copy.GetFamilyAndStyle(&family, &style);
	EXPECT_STREQ(family, "DejaVu Serif");
	EXPECT_STREQ(style, "Bold");
	EXPECT_EQ(copy.Face(), B_BOLD_FACE);
	EXPECT_NE(serif, copy);

	BFont named;
	named.SetFamilyAndStyle(std::string(100, 'x').c_str(), std::string(70, 'y').c_str());
	named.GetFamilyAndStyle(&family, &style);
	EXPECT_EQ(std::string(family), std::string(B_FONT_FAMILY_LENGTH, 'x'));
	EXPECT_EQ(std::string(style), std::string(B_FONT_STYLE_LENGTH, 'y'));

	// Names set anew equal the system fonts' own.
	BFont sans;
	sans.SetFamilyAndStyle("DejaVu Sans", "Book");
	EXPECT_EQ(sans, *be_plain_font);
	sans.SetFace(B_BOLD_FACE);
	EXPECT_EQ(sans, *be_bold_font);
}

TEST(FontTest, NamesSetInManyThreadsAtOnceStayEachFontsOwn)
{
	std::vector<std::thread> threads;
	std::vector<int> wrong(8, 0);
	for (int t = 0; t < 8; t++) {
		threads.emplace_back([t, &wrong] {
			for (int i = 0; i < 200; i++) {
				const std::string name = "Family " + std::to_string((t + i) % 5);
				BFont font;
				font.SetFamilyAndStyle(name.c_str(), i % 2 ? "Bold" : "Book");
				font_family family;
				font_style style;
				font.GetFamilyAndStyle(&family, &style);
				if (name != family || strcmp(style, i % 2 ? "Bold" : "Book") != 0)
					wrong[t]++;
			}
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	EXPECT_EQ(wrong, std::vector<int>(8, 0));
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

namespace {

enum class DrawPath { Usual, Shaped };

// The pixels of `text` drawn alone by `face` on white, row by row, with the
// pen at (x, 17) after the context is moved by (shift, 0) (a view's origin).
std::vector<uint32_t> DrawnPixels(kit::FontFace* face, const std::string& text, float* width,
                                  DrawPath path = DrawPath::Usual, double x = 2.5, double shift = 0)
{
	cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 400, 24);
	cairo_t* cr = cairo_create(surface);
	cairo_set_source_rgb(cr, 1, 1, 1);
	cairo_paint(cr);
	cairo_set_source_rgb(cr, 0, 0, 0.5);
	cairo_translate(cr, shift, 0);
	*width = path == DrawPath::Usual ? face->Draw(cr, text, x, 17)
	                                 : face->ShapedDraw(cr, text, x, 17);
	cairo_destroy(cr);
	cairo_surface_flush(surface);
	const auto* data = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface));
	const int stride = cairo_image_surface_get_stride(surface) / 4;
	std::vector<uint32_t> pixels;
	for (int y = 0; y < 24; y++)
		pixels.insert(pixels.end(), data + y * stride, data + y * stride + 400);
	cairo_surface_destroy(surface);
	return pixels;
}

} // namespace

TEST(FontTest, TextDrawnFromSingleGlyphsHasTheShapedTextsPixels)
{
	// Latin, Greek and Cyrillic text is drawn from the glyphs of its
	// characters shaped one by one; any text must come out exactly as a
	// layout of the whole text draws it, at any pen position, in every
	// system font and size. Texts that mix scripts, carry marks or other
	// scripts take the layout itself and must agree too.
	const std::string texts[] = {"Notice number 17",
	                             "AVAVA Tee WAVE fi fl ffi office",
	                             "Ångström — naïve café, 100 % façade",
	                             "x    y \u00a0 z\u00ad",
	                             "()[]{}<>.,;:!?'\"/\\|-_=+*&^%$#@~`",
	                             "Съешь же ещё этих мягких французских булок",
	                             "Ξεσκεπάζω τὴν ψυχοφθόρα βδελυγμία; «Ωμέγα»",
	                             "ǅǈǋ ʃʒɲ ˈˌ Ωμέγα Ёжик mixed",
	                             "soft\u00adhyphen e\u0301 ©®",
	                             "漢字 and Latin",
	                             "ab\xff\xfe\xc3"};
	const double pens[] = {0.0, 2.5, 12.3f, 101.7f};
	for (const BFont* font : {be_plain_font, be_bold_font, be_fixed_font}) {
		for (float size : {10.0f, 12.0f, 14.0f, 17.5f}) {
			BFont sized(font);
			sized.SetSize(size);
			kit::FontFace* face = sized.Face_();
			for (const std::string& text : texts) {
				for (double pen : pens) {
					const double shift = pen > 100 ? -97.0 : 33.0;
					float usual = 0, shaped = 0;
					EXPECT_EQ(DrawnPixels(face, text, &usual, DrawPath::Usual, pen, shift),
					          DrawnPixels(face, text, &shaped, DrawPath::Shaped, pen, shift))
					        << text << " at " << size << ", pen " << pen;
					EXPECT_EQ(usual, shaped) << text << " at " << size;
					EXPECT_NEAR(usual, face->Width(text), 0.002) << text << " at " << size;
				}
			}
		}
	}
}

TEST(FontTest, EveryCharacterAloneHasTheShapedWidthAndPixels)
{
	// Latin and script-less characters are shaped straight from the font
	// (HarfBuzz) instead of through a layout: each one alone must measure
	// and draw exactly as a layout of it does, in other families and styles
	// than the system fonts' too.
	struct Case {
		const char* family;
		uint16 face;
		float size;
	};
	const Case cases[] = {
	        {"DejaVu Sans", B_REGULAR_FACE, 12.0f},     {"DejaVu Sans", B_BOLD_FACE, 14.0f},
	        {"DejaVu Sans Mono", B_REGULAR_FACE, 9.5f}, {"DejaVu Serif", B_ITALIC_FACE, 17.5f},
	        {"NanumGothic", B_ITALIC_FACE, 12.0f},      {"No Such Family", B_BOLD_FACE, 11.0f}};
	for (const Case& test : cases) {
		BFont font(be_plain_font);
		font.SetFamilyAndStyle(test.family, nullptr);
		font.SetFace(test.face);
		font.SetSize(test.size);
		kit::FontFace* face = font.Face_();
		for (gunichar c = 0x20; c < 0x530; c++) {
			if ((c >= 0x7f && c < 0xa0) || (c >= 0x300 && c < 0x370))
				continue;
			char text[8] = {};
			g_unichar_to_utf8(c, text);
			const std::string label = std::string(test.family) + " U+" + std::to_string(c);
			EXPECT_EQ(face->Width(text), face->ShapedWidth(text)) << label;
			float usual = 0, shaped = 0;
			EXPECT_EQ(DrawnPixels(face, text, &usual, DrawPath::Usual, 3.3),
			          DrawnPixels(face, text, &shaped, DrawPath::Shaped, 3.3))
			        << label;
		}
	}
}

TEST(FontTest, APreparedFaceMeasuresAndDrawsAsShapedText)
{
	// Prepare_ shapes the printable ASCII characters before the face has
	// measured or drawn anything; what it keeps must be what shaping the
	// text later gives (a face of its own: no other test uses this one).
	BFont font(be_bold_font);
	font.SetFamilyAndStyle("DejaVu Serif", nullptr);
	font.SetFace(B_BOLD_FACE);
	font.SetSize(15.5f);
	font.Prepare_();
	kit::FontFace* face = font.Face_();
	for (const char* text : {"Notice number 1234567890", "The body, sent by (a) test: 100% done!",
	                         "{}[]<>/\\|~`^_=+*&$#@\"' ;:?"}) {
		EXPECT_EQ(face->Width(text), face->ShapedWidth(text)) << text;
		float usual = 0, shaped = 0;
		EXPECT_EQ(DrawnPixels(face, text, &usual, DrawPath::Usual, 3.3),
		          DrawnPixels(face, text, &shaped, DrawPath::Shaped, 3.3))
		        << text;
	}
}

TEST(FontTest, TextDrawsTheSameWhetherItsLayoutIsKeptOrShapedAgain)
{
	// Drawn texts keep their shaped layouts for a while; a text drawn again
	// later, after hundreds of others have pushed it out or the caches were
	// dropped, or that shares a kept layout's first bytes, must give the very
	// same pixels and width.
	kit::FontFace* face = be_bold_font->Face_();
	const std::string texts[] = {"Notice number 17", "Notice number 1", "Ångström \xff café",
	                             "漢字 and Latin", std::string(300, 'W')};
	std::vector<std::vector<uint32_t>> first;
	std::vector<float> widths;
	for (const std::string& text : texts) {
		float width = 0;
		first.push_back(DrawnPixels(face, text, &width));
		widths.push_back(width);
		EXPECT_NEAR(width, face->ShapedWidth(text), 0.002) << text;
	}
	for (int round = 0; round < 2; round++) {
		for (size_t i = 0; i < std::size(texts); i++) {
			float width = 0;
			EXPECT_EQ(DrawnPixels(face, texts[i], &width), first[i]) << texts[i] << " " << round;
			EXPECT_EQ(width, widths[i]) << texts[i];
		}
		// Many other texts: the ones above are no longer kept.
		for (int n = 0; n < 2000; n++) {
			float width = 0;
			DrawnPixels(face, "Filler text " + std::to_string(n), &width);
		}
	}
	// After the caches are dropped (as after a burst of notices) the same
	// texts are shaped anew, to the same pixels and widths.
	kit::FontFace::DropCaches();
	for (size_t i = 0; i < std::size(texts); i++) {
		EXPECT_EQ(face->Width(texts[i]), widths[i]) << texts[i];
		float width = 0;
		EXPECT_EQ(DrawnPixels(face, texts[i], &width), first[i]) << texts[i];
		EXPECT_EQ(width, widths[i]) << texts[i];
	}
}

// Notices come in any script: the installed faces (the system font and its
// fallbacks) must have glyphs for the common ones, or the text shows as
// boxes.
TEST(FontTest, TheFacesCoverTheCommonScripts)
{
	PangoFontMap* fonts = pango_cairo_font_map_get_default();
	PangoContext* context = pango_font_map_create_context(fonts);
	PangoFontDescription* description = pango_font_description_from_string("DejaVu Sans 12");
	const struct {
		const char* script;
		const char* text;
	} samples[] = {
	        {"Latin", "Grüße, naïve café"},   {"Greek", "Ειδοποίηση"},
	        {"Cyrillic", "Уведомление"},      {"Han", "通知已发送"},
	        {"Japanese", "通知を表示します"}, {"Hangul", "알림을 표시합니다"},
	        {"Thai", "การแจ้งเตือน"},
	};
	for (const auto& sample : samples) {
		PangoLayout* layout = pango_layout_new(context);
		pango_layout_set_font_description(layout, description);
		pango_layout_set_text(layout, sample.text, -1);
		EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout), 0) << sample.script;
		g_object_unref(layout);
	}
	pango_font_description_free(description);
	g_object_unref(context);
}

namespace {

struct InkCase {
	const char* family;
	uint16 face;
	float size;
};

// The line height of `face`, whole pixels up.
double LineOf(kit::FontFace* face)
{
	return std::ceil(face->Height().ascent + face->Height().descent);
}

// The box of the pixels `text` inks drawn alone on white with its pen at
// (x, y), which lie at least three lines from the top and left; the
// surface reaches three lines past the text's width and below its
// baseline, so that every pixel it inks is seen. False when it inks none.
bool InkedPixels(kit::FontFace* face, const std::string& text, double x, double y, int* left,
                 int* top, int* right, int* bottom)
{
	const int width = int(x + face->Width(text) + 3 * LineOf(face)) + 1;
	const int height = int(y + 3 * LineOf(face)) + 1;
	cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
	cairo_t* cr = cairo_create(surface);
	cairo_set_source_rgb(cr, 1, 1, 1);
	cairo_paint(cr);
	cairo_set_source_rgb(cr, 0, 0, 0);
	face->Draw(cr, text, x, y);
	cairo_destroy(cr);
	cairo_surface_flush(surface);
	const auto* data = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface));
	const int stride = cairo_image_surface_get_stride(surface) / 4;
	*left = *top = INT_MAX;
	*right = *bottom = INT_MIN;
	for (int row = 0; row < height; row++) {
		for (int column = 0; column < width; column++) {
			if ((data[row * stride + column] & 0xffffff) == 0xffffff)
				continue;
			*left = std::min(*left, column);
			*right = std::max(*right, column);
			*top = std::min(*top, row);
			*bottom = std::max(*bottom, row);
		}
	}
	cairo_surface_destroy(surface);
	return *left != INT_MAX;
}

} // namespace

TEST(FontTest, InkTellsWhichPixelsTheTextInks)
{
	// What culling and the drawing of cut text rely on: the pixels a text
	// inks are those its ink names, when exact (texts drawn from single
	// glyphs), and lie within its outlines' box grown by two rows above
	// (hinting moves the tops of letters and marks up) and one pixel on the
	// other sides, at any pen position.
	const InkCase cases[] = {
	        {"DejaVu Sans", B_REGULAR_FACE, 12.0f},     {"DejaVu Sans", B_BOLD_FACE, 12.0f},
	        {"DejaVu Sans", B_REGULAR_FACE, 10.0f},     {"DejaVu Sans", B_BOLD_FACE, 17.5f},
	        {"DejaVu Sans", B_BOLD_FACE, 17.0f},        {"DejaVu Sans", B_ITALIC_FACE, 13.0f},
	        {"DejaVu Sans", B_REGULAR_FACE, 30.0f},     {"DejaVu Sans", B_ITALIC_FACE, 14.0f},
	        {"DejaVu Sans Mono", B_REGULAR_FACE, 9.5f}, {"DejaVu Serif", B_ITALIC_FACE, 30.0f},
	        {"NanumGothic", B_REGULAR_FACE, 13.0f}};
	std::vector<std::string> texts = {
	        "Notice number 17, sent by the benchmark",
	        "ÄÖÜ Åland Ŷ Ǻ gjpq",
	        "\u01d5\u01d7\u01db\u01aa\u029d\u0286\u010f\u0187\u02ea\u023fJ",
	        "Ωμέγα Ёлка Й",
	        "日本語 混在 Ä",
	        "e\u0301\u0301 a\u030a\u030a x\u0316\u0316",
	        "한국어 텍스트 😀",
	        "ab\xff\xfe\xc3"};
	for (gunichar c = 0x20; c < 0x530; c++) {
		if ((c >= 0x7f && c < 0xa0) || (c >= 0x300 && c < 0x370))
			continue;
		char text[8] = {};
		g_unichar_to_utf8(c, text);
		texts.push_back(text);
	}
	const double pens[][2] = {{0.0, 0.0}, {1.3, 1.0}, {2.5, -1.0}, {3.8, 0.0}};
	for (const InkCase& test : cases) {
		BFont font(be_plain_font);
		font.SetFamilyAndStyle(test.family, nullptr);
		font.SetFace(test.face);
		font.SetSize(test.size);
		kit::FontFace* face = font.Face_();
		for (const std::string& text : texts) {
			for (const auto& offset : pens) {
				const double pen[2] = {3 * LineOf(face) + offset[0], 3 * LineOf(face) + offset[1]};
				int left, top, right, bottom;
				kit::FontFace::Ink ink;
				const bool inked =
				        InkedPixels(face, text, pen[0], pen[1], &left, &top, &right, &bottom);
				if (!face->InkOf(text, pen[0], pen[1], &ink)) {
					EXPECT_FALSE(inked) << text;
					continue;
				}
				if (!inked)
					continue;
				const std::string label = std::string(test.family) + " " +
				                          std::to_string(test.size) + " '" + text + "' at " +
				                          std::to_string(pen[0]);
				EXPECT_GE(left, std::floor(ink.left) - 1) << label;
				EXPECT_GE(top, std::floor(ink.top) - 2) << label;
				EXPECT_LE(right, std::ceil(ink.right)) << label;
				EXPECT_LE(bottom, std::ceil(ink.bottom)) << label;
				if (ink.exact) {
					EXPECT_GE(left, ink.pixelLeft) << label;
					EXPECT_GE(top, ink.pixelTop) << label;
					EXPECT_LE(right, ink.pixelRight) << label;
					EXPECT_LE(bottom, ink.pixelBottom) << label;
				}
			}
		}
	}
}
