// Text blended from cached glyph coverage (kit::GlyphCache, DrawTarget::
// BlendCoverage) against the same text through cairo_show_glyphs: every
// installed family in its four faces, several sizes, pens at fractional
// positions, several colours, on a background of varying pixels, under
// regions of thin rows and columns that cut through the glyphs. The
// window's pixels must be the same, byte for byte.
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "DrawTarget.h"
#include "Font.h"
#include "FontFace.h"

namespace {

constexpr int kWidth = 220, kHeight = 64;
// The view's origin in the window (and the surface): drawing is translated.
constexpr int kOriginX = 3, kOriginY = 5;

std::vector<std::string> InstalledFamilies()
{
	std::set<std::string> names;
	FcInit();
	FcPattern* pattern = FcPatternCreate();
	FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
	FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
	for (int i = 0; fonts && i < fonts->nfont; i++) {
		FcChar8* family = nullptr;
		if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
			names.insert(reinterpret_cast<const char*>(family));
	}
	if (fonts)
		FcFontSetDestroy(fonts);
	FcObjectSetDestroy(objects);
	FcPatternDestroy(pattern);
	return {names.begin(), names.end()};
}

cairo_region_t* MakeRegion(int kind)
{
	cairo_region_t* region = cairo_region_create();
	auto add = [&](int x, int y, int w, int h) {
		cairo_rectangle_int_t r = {x, y, w, h};
		cairo_region_union_rectangle(region, &r);
	};
	switch (kind) {
		case 0: // the whole surface
			add(0, 0, kWidth, kHeight);
			break;
		case 1: // one-pixel rows, two apart
			for (int y = 0; y < kHeight; y += 3)
				add(0, y, kWidth, 1);
			break;
		case 2: // one- and two-pixel columns
			for (int x = 0; x < kWidth; x += 4)
				add(x, 0, 1 + (x / 4) % 2, kHeight);
			break;
		case 4:
			add(0, 0, kWidth, kHeight - 1);
			break;
		case 5:
			add(0, 0, 60, kHeight);
			break;
		case 6:
			add(0, 14, 60, 30);
			break;
		case 7:
			add(0, 15, 60, 30);
			add(100, 0, 10, 10);
			break;
		case 8:
			add(0, 16, 60, 30);
			add(100, 0, 10, 10);
			break;
		case 9:
			add(0, 16, 60, 30);
			break;
		default: // pieces that cut through the middle of lines
			add(10, 12, 37, 9);
			add(60, 0, 5, kHeight);
			add(100, 30, 90, 3);
			add(0, 40, kWidth, 2);
			break;
	}
	return region;
}

// A background whose pixels all differ from their neighbours'.
void Paint(cairo_surface_t* surface)
{
	cairo_surface_flush(surface);
	unsigned char* data = cairo_image_surface_get_data(surface);
	const int stride = cairo_image_surface_get_stride(surface);
	for (int y = 0; y < kHeight; y++) {
		auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
		for (int x = 0; x < kWidth; x++)
			row[x] = 0xff000000u | (uint32_t(x * 37 + y * 11) & 0xff) << 16 |
			         (uint32_t(x * 5 ^ y * 23) & 0xff) << 8 | (uint32_t(255 - x - y * 3) & 0xff);
	}
	cairo_surface_mark_dirty(surface);
}

struct Source {
	double red, green, blue, alpha;
	cairo_operator_t op;
};

// Draws `text` with `face` at (x, y) of the view as an update pass does:
// with the target (blending when it can) or through Cairo only.
std::vector<uint32_t> Draw(kit::FontFace* face, const char* text, double x, double y,
                           const Source& source, int regionKind, bool blend, bool resetClip = false)
{
	cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
	Paint(surface);
	cairo_t* cr = cairo_create(surface);
	cairo_translate(cr, kOriginX, kOriginY);
	cairo_region_t* region = MakeRegion(regionKind);
	kit::DrawTarget target(cr, surface, region, kOriginX, kOriginY, 0, 0,
	                       blend ? kit::DrawPath::kShortcuts : kit::DrawPath::kCairoOnly);
	cairo_t* clipped = target.Context();
	if (resetClip)
		cairo_reset_clip(clipped);
	cairo_set_operator(clipped, source.op);
	cairo_set_source_rgba(clipped, source.red, source.green, source.blue, source.alpha);
	face->Draw(clipped, text, x, y, blend ? &target : nullptr);
	cairo_destroy(cr);
	cairo_surface_flush(surface);
	std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
	const unsigned char* data = cairo_image_surface_get_data(surface);
	const int stride = cairo_image_surface_get_stride(surface);
	for (int row = 0; row < kHeight; row++)
		memcpy(&pixels[size_t(row) * kWidth], data + row * stride, kWidth * 4);
	cairo_region_destroy(region);
	cairo_surface_destroy(surface);
	return pixels;
}

std::string FirstDifference(const std::vector<uint32_t>& blended,
                            const std::vector<uint32_t>& cairo)
{
	int count = 0;
	std::string first;
	for (size_t i = 0; i < blended.size(); i++) {
		if (blended[i] == cairo[i])
			continue;
		if (count++ == 0) {
			char text[96];
			snprintf(text, sizeof text, "pixel (%zu, %zu): %08x blended, %08x through Cairo",
			         i % kWidth, i / kWidth, blended[i], cairo[i]);
			first = text;
		}
	}
	return count ? first + " (" + std::to_string(count) + " pixels differ)" : "";
}

const char* const kTexts[] = {
        "Quick brown fox, gjpqy: AVAWAY 0123 (x) _|_ ~^ \"'",
        "Ünïcödé ÆØÅ ßþð ŁŒ ƪǕď ŉ ſ ffi fl",
        "Καλημέρα κόσμε, ΑΒΓΔ ώψ",
        "Съешь же ещё этих мягких булок",
        "' '  ^ `",
};

const Source kSources[] = {
        {0, 0, 0, 1, CAIRO_OPERATOR_OVER},
        {128 / 255.0, 128 / 255.0, 128 / 255.0, 1, CAIRO_OPERATOR_OVER},
        {200 / 255.0, 17 / 255.0, 3 / 255.0, 1, CAIRO_OPERATOR_OVER},
        {1, 1, 1, 1, CAIRO_OPERATOR_OVER},
        {1 / 255.0, 254 / 255.0, 77 / 255.0, 1, CAIRO_OPERATOR_OVER},
        // Not blended: Cairo draws these, and the result must not change.
        {200 / 255.0, 17 / 255.0, 3 / 255.0, 0.5, CAIRO_OPERATOR_OVER},
        {1, 1, 1, 1, CAIRO_OPERATOR_DIFFERENCE},
        {0.3, 0.3, 0.3, 1, CAIRO_OPERATOR_OVER},
};

// Pens: fractional x on both sides of a half, fractional and whole y.
const double kPens[][2] = {{2, 20}, {2.25, 21}, {2.5, 20.5}, {2.75, 30.3}, {-3.499, 40}};

class GlyphBlendTest : public testing::TestWithParam<std::string> {};

TEST_P(GlyphBlendTest, BlendedTextIsCairosTextPixelForPixel)
{
	const uint16 faces[] = {B_REGULAR_FACE, B_BOLD_FACE, B_ITALIC_FACE,
	                        B_BOLD_FACE | B_ITALIC_FACE};
	const float sizes[] = {7, 9.5f, 12, 14, 17.3f, 33};
	int cases = 0;
	for (uint16 faceFlags : faces) {
		for (float size : sizes) {
			kit::FontFace* face = kit::FontFace::Get(GetParam().c_str(), "", faceFlags, size);
			for (const char* text : kTexts) {
				for (int regionKind = 0; regionKind < 4; regionKind++) {
					const Source& source = kSources[cases % std::size(kSources)];
					const double* pen = kPens[cases % std::size(kPens)];
					cases++;
					const auto blended = Draw(face, text, pen[0], pen[1], source, regionKind, true);
					const auto cairo = Draw(face, text, pen[0], pen[1], source, regionKind, false);
					ASSERT_EQ(FirstDifference(blended, cairo), "")
					        << GetParam() << " face " << faceFlags << " size " << size << " text \""
					        << text << "\" region " << regionKind << " colour " << source.red << ","
					        << source.green << "," << source.blue << "," << source.alpha << " op "
					        << source.op << " pen " << pen[0] << "," << pen[1];
				}
			}
		}
	}
}

INSTANTIATE_TEST_SUITE_P(Families, GlyphBlendTest, testing::ValuesIn(InstalledFamilies()),
                         [](const testing::TestParamInfo<std::string>& info) {
	                         std::string name;
	                         for (char c : info.param)
		                         name += isalnum(static_cast<unsigned char>(c)) ? c : '_';
	                         return name + "_" + std::to_string(info.index);
                         });

// The blending really happens: with the context's clip taken away, Cairo
// would draw outside the region; the blended text stays inside it.
TEST(GlyphBlendPathTest, PlainTextInAnOpaqueColourIsBlendedNotDrawnByCairo)
{
	kit::FontFace* face = kit::FontFace::Get("DejaVu Sans", "", B_REGULAR_FACE, 12);
	const Source black = {0, 0, 0, 1, CAIRO_OPERATOR_OVER};
	const auto blended = Draw(face, kTexts[0], 2.25, 20, black, 1, true, true);
	const auto clipped = Draw(face, kTexts[0], 2.25, 20, black, 1, false);
	const auto unclipped = Draw(face, kTexts[0], 2.25, 20, black, 1, false, true);
	EXPECT_EQ(FirstDifference(blended, clipped), "");
	EXPECT_NE(FirstDifference(unclipped, clipped), "");
}

} // namespace
