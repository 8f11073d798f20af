// Texts drawn straight into an image's pixels (FontFace::DrawDirect, on
// kit::GlyphCompositor) against the same texts drawn by Cairo: every byte
// of the image must be the same, or the direct way must decline and leave
// the image untouched. Faces, sizes and scripts that are drawn from single
// glyphs, pairs whose outlines overlap (Cairo then sums them into a mask),
// places on and between pixels, clips that cut glyphs, colours, and texts
// that run off the image's edges.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FontFace.h"
#include "InterfaceDefs.h"

namespace {

constexpr int kWidth = 150, kHeight = 48;

struct Clip {
	int left, top, width, height; // device pixels
};

struct Face {
	const char* family;
	uint16 face;
	float size;
};

// How the text is drawn, and whether the direct way must take it.
enum class Way {
	kAsCairo,      // as Cairo draws it in the clip: must be drawn directly
	kAsCairoOrNot, // the same, but the direct way may decline (Cairo cuts it)
	kWhole,        // as if nothing cut it, kept to the clip (TextScratch)
};

struct TextCase {
	const char* name;
	Face face;
	const char* text;
	double x, y;            // the pen, user space
	int userX, userY;       // device pixel of user (0, 0)
	std::vector<Clip> clip; // none: no clip
	rgb_color color;
	Way way;
};

const char* const kSans = "DejaVu Sans";
const Face kPlain = {kSans, 0, 12}, kBold = {kSans, B_BOLD_FACE, 12};
const Face kSmall = {kSans, 0, 9}, kOblique = {kSans, B_ITALIC_FACE, 14};
const Face kPlain11 = {kSans, 0, 11}, kSlanted = {kSans, B_ITALIC_FACE, 13.5};
const Face kLarge = {kSans, 0, 31}, kBold11 = {kSans, B_BOLD_FACE, 11};
const Face kBold13 = {kSans, B_BOLD_FACE, 13}, kBold16 = {kSans, B_BOLD_FACE, 16};
const Face kBold20 = {kSans, B_BOLD_FACE, 20}, kSerif = {"DejaVu Serif", 0, 15};
const Face kSerifItalic = {"DejaVu Serif", B_ITALIC_FACE, 24};
const Face kMono = {"DejaVu Sans Mono", 0, 10}, kMonoBold = {"DejaVu Sans Mono", B_BOLD_FACE, 20};

const rgb_color kDark = {20, 20, 30, 255};
const rgb_color kRed = {200, 17, 3, 255};
const rgb_color kWhite = {255, 255, 255, 255};
const rgb_color kBlack = {0, 0, 0, 255};

// The image under the text: every byte different from its neighbours, the
// unused top byte too (Cairo's blend writes it).
std::vector<unsigned char> Background(int stride)
{
	std::vector<unsigned char> bytes(size_t(stride) * kHeight);
	for (size_t i = 0; i < bytes.size(); i++)
		bytes[i] = static_cast<unsigned char>((i * 37 + (i / stride) * 91 + (i % 7) * 13) & 0xff);
	return bytes;
}

cairo_surface_t* Surface(const std::vector<unsigned char>& bytes)
{
	cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
	cairo_surface_flush(surface);
	memcpy(cairo_image_surface_get_data(surface), bytes.data(), bytes.size());
	cairo_surface_mark_dirty(surface);
	return surface;
}

std::vector<unsigned char> Bytes(cairo_surface_t* surface)
{
	cairo_surface_flush(surface);
	const unsigned char* data = cairo_image_surface_get_data(surface);
	return std::vector<unsigned char>(data, data + size_t(cairo_image_surface_get_stride(surface)) *
	                                                        kHeight);
}

// Cairo's pixels: drawn in the clip, or (whole) drawn unclipped into a copy
// whose pixels in the clip are then taken.
std::vector<unsigned char> DrawnByCairo(const TextCase& c, kit::FontFace* face,
                                        const std::vector<unsigned char>& background, int stride)
{
	cairo_surface_t* surface = Surface(background);
	cairo_t* cr = cairo_create(surface);
	cairo_translate(cr, c.userX, c.userY);
	if (!c.clip.empty() && c.way != Way::kWhole) {
		for (const Clip& r : c.clip)
			cairo_rectangle(cr, r.left - c.userX, r.top - c.userY, r.width, r.height);
		cairo_clip(cr);
	}
	cairo_set_source_rgb(cr, c.color.red / 255.0, c.color.green / 255.0, c.color.blue / 255.0);
	face->Draw(cr, c.text, c.x, c.y);
	cairo_destroy(cr);
	std::vector<unsigned char> drawn = Bytes(surface);
	cairo_surface_destroy(surface);
	if (c.way != Way::kWhole)
		return drawn;
	std::vector<unsigned char> kept = background;
	for (const Clip& r : c.clip)
		for (int y = std::max(r.top, 0); y < std::min(r.top + r.height, kHeight); y++)
			for (int x = std::max(r.left, 0); x < std::min(r.left + r.width, kWidth); x++)
				memcpy(&kept[size_t(y) * stride + x * 4], &drawn[size_t(y) * stride + x * 4], 4);
	return kept;
}

std::string FirstDifference(const std::vector<unsigned char>& a,
                            const std::vector<unsigned char>& b, int stride)
{
	for (size_t i = 0; i < a.size(); i++) {
		if (a[i] != b[i])
			return "byte " + std::to_string(i % 4) + " of pixel (" +
			       std::to_string((i % stride) / 4) + ", " + std::to_string(i / stride) +
			       "): " + std::to_string(a[i]) + " != " + std::to_string(b[i]);
	}
	return "";
}

// Clips, device pixels.
const std::vector<Clip> kAll = {{0, 0, kWidth, kHeight}};
const std::vector<Clip> kHalves = {{0, 0, 75, 48}, {75, 0, 75, 48}};
const std::vector<Clip> kLeftPart = {{0, 0, 40, 48}}, kBelowTheTops = {{0, 15, 150, 33}};
const std::vector<Clip> kThinRows = {
        {0, 2, 150, 1}, {0, 9, 150, 1}, {0, 13, 150, 2}, {0, 20, 150, 1}, {0, 23, 150, 1}};
const std::vector<Clip> kThinColumns = {
        {3, 0, 1, 48}, {11, 0, 2, 48}, {30, 0, 1, 48}, {47, 0, 5, 48}, {70, 0, 1, 48}};
const std::vector<Clip> kPieces = {{0, 0, 9, 48}, {12, 10, 30, 9}, {50, 0, 100, 20}};
const std::vector<Clip> kSmallPieces = {
        {0, 0, 20, 48}, {0, 14, 150, 1}, {31, 0, 1, 48}, {40, 12, 6, 4}};

const std::vector<TextCase> kCases = {
        {"PlainLine", kPlain, "Bellwether: new mail", 3, 20, 0, 0, {}, kDark, Way::kAsCairo},
        {"BetweenPixels", kPlain, "quick brown fox", 3.37, 20, 0, 0, {}, kDark, Way::kAsCairo},
        {"OnHalfPixels", kPlain11, "iiiiiiiillll", 2.5, 17, 0, 0, {}, kRed, Way::kAsCairo},
        {"Moved", kPlain, "Moved by whole pixels", -17.75, 3, 20, 14, {}, kDark, Way::kAsCairo},
        {"Bold", kBold, "Standup in 5 min", 1.2, 30, 0, 0, {}, kBlack, Way::kAsCairo},
        {"Oblique", kSlanted, "Slanted fjord", 2, 24, 0, 0, {}, kDark, Way::kAsCairo},
        {"Serif", kSerif, "Ærøskøbing Œuvre", 0.6, 30, 0, 0, {}, kRed, Way::kAsCairo},
        {"Mono", kMono, "0x7f3a == 32570;", 4, 12, 0, 0, {}, kWhite, Way::kAsCairo},
        {"Large", kLarge, "Wgÿ", 3, 38, 0, 0, {}, kDark, Way::kAsCairo},
        {"Greek", kPlain, "Καλημέρα κόσμε", 2.25, 20, 0, 0, {}, kDark, Way::kAsCairo},
        {"Cyrillic", kBold11, "Съешь ещё этих булок", 1, 20, 0, 0, {}, kRed, Way::kAsCairo},
        {"MarksAboveCapitals", kPlain, "ÅÉÎÕÜ Ǖ ŸÖ_=ª", 2, 22, 0, 0, {}, kDark, Way::kAsCairo},
        // Outline boxes that overlap: Cairo sums the glyphs into a mask
        // bounded by the boxes.
        {"OverlappingBoxes", kOblique, "ffffjjjj fj/\\AV", 2, 24, 0, 0, {}, kDark, Way::kAsCairo},
        {"OverlappingBold", kBold16, "Tyjf.V/A", 2.6, 28, 0, 0, {}, kRed, Way::kAsCairo},
        {"OverlappingLarge", kSerifItalic, "fjfjVA", 2, 34, 0, 0, {}, kDark, Way::kAsCairo},
        {"OverlappingKernless", kBold20, "rvyTyW", 2.3, 34, 0, 0, {}, kDark, Way::kAsCairo},
        // Glyphs whose images share pixels.
        {"SharedPixelsMono", kMonoBold, "mmww__", 2.3, 34, 0, 0, {}, kDark, Way::kAsCairo},
        {"SharedPixelsSmall", kSmall, "ffffjjjjfjfjrtrt", 2.5, 20, 0, 0, {}, kRed, Way::kAsCairo},
        {"Spaces", kPlain, "a    b ", 5, 20, 0, 0, {}, kDark, Way::kAsCairo},
        {"OnlySpaces", kPlain, "   ", 5, 20, 0, 0, {}, kDark, Way::kAsCairo},
        {"ClipHoldsIt", kPlain, "Inside the clip", 10, 24, 0, 0, kHalves, kDark, Way::kAsCairo},
        {"ClipCutsIt", kPlain, "Cut by the clip", 10, 24, 0, 0, kLeftPart, kDark,
         Way::kAsCairoOrNot},
        {"ClipCutsTops", kPlain, "ÅÉÎ tops", 10, 24, 0, 0, kBelowTheTops, kDark,
         Way::kAsCairoOrNot},
        {"OffTheLeft", kPlain, "off the left edge", -8.5, 20, 0, 0, {}, kDark, Way::kAsCairoOrNot},
        {"OffTheRight", kPlain, "off the right edge", 120, 20, 0, 0, {}, kDark, Way::kAsCairoOrNot},
        {"OffTheTop", kPlain, "Off the top", 4, 5, 0, 0, {}, kDark, Way::kAsCairoOrNot},
        {"WholeThroughRows", kPlain, "Through thin rows ÉÅ", 3, 22, 0, 0, kThinRows, kRed,
         Way::kWhole},
        {"WholeThroughColumns", kBold13, "Columns of it", 3.4, 22, 0, 0, kThinColumns, kDark,
         Way::kWhole},
        {"WholeOverlapping", kOblique, "ffjj AV", 2.3, 24, 0, 0, kPieces, kDark, Way::kWhole},
        {"WholeSharedPixels", kSmall, "ffffjjjjfjfjrtrt", 2.5, 20, 0, 0, kSmallPieces, kDark,
         Way::kWhole},
        {"WholeAtTheEdge", kPlain, "Edge", -4.5, 11, 0, 0, kAll, kDark, Way::kWhole},
};

class GlyphCompositorTest : public testing::TestWithParam<size_t> {};

TEST_P(GlyphCompositorTest, DrawsWhatCairoDraws)
{
	const TextCase& c = kCases[GetParam()];
	kit::FontFace* face = kit::FontFace::Get(c.face.family, "", c.face.face, c.face.size);
	const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, kWidth);
	const std::vector<unsigned char> background = Background(stride);
	const std::vector<unsigned char> cairo = DrawnByCairo(c, face, background, stride);

	std::vector<unsigned char> direct = background;
	cairo_region_t* clip = nullptr;
	if (!c.clip.empty()) {
		clip = cairo_region_create();
		for (const Clip& r : c.clip) {
			cairo_rectangle_int_t rect = {r.left, r.top, r.width, r.height};
			cairo_region_union_rectangle(clip, &rect);
		}
	}
	kit::GlyphCompositor::Canvas canvas = {};
	canvas.data = direct.data();
	canvas.stride = stride;
	canvas.width = kWidth;
	canvas.height = kHeight;
	canvas.pixel =
	        0xff000000u | (uint32(c.color.red) << 16) | (uint32(c.color.green) << 8) | c.color.blue;
	canvas.clip = clip;
	canvas.whole = c.way == Way::kWhole;
	// What a scratch image around the text holds: here all of the image
	// and some way beyond.
	canvas.limit[0] = canvas.limit[1] = -100;
	canvas.limit[2] = kWidth + 100;
	canvas.limit[3] = kHeight + 100;
	float width = -1;
	kit::GlyphCompositor::Written written;
	const bool drawn =
	        face->DrawDirect(canvas, c.userX, c.userY, c.text, c.x, c.y, &width, &written);
	if (clip)
		cairo_region_destroy(clip);

	if (c.way != Way::kAsCairoOrNot) {
		EXPECT_TRUE(drawn);
	}
	if (!drawn) {
		EXPECT_EQ(FirstDifference(direct, background, stride), "");
		return;
	}
	EXPECT_FLOAT_EQ(width, face->Width(c.text));
	EXPECT_EQ(FirstDifference(direct, cairo, stride), "");
	// Nothing changed outside what it says it wrote.
	for (int y = 0; y < kHeight; y++) {
		for (int x = 0; x < kWidth; x++) {
			const bool inside = written.any && x >= written.left && x <= written.right &&
			                    y >= written.top && y <= written.bottom;
			if (inside)
				continue;
			ASSERT_EQ(memcmp(&direct[size_t(y) * stride + x * 4],
			                 &background[size_t(y) * stride + x * 4], 4),
			          0)
			        << "pixel (" << x << ", " << y << ") written outside " << written.left << ","
			        << written.top << " - " << written.right << "," << written.bottom;
		}
	}
}

INSTANTIATE_TEST_SUITE_P(Texts, GlyphCompositorTest, testing::Range<size_t>(0, kCases.size()),
                         [](const testing::TestParamInfo<size_t>& info) {
	                         return std::string(kCases[info.param].name);
                         });

} // namespace
