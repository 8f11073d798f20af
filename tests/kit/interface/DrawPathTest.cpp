// The drawing calls' shortcuts (culling against the repainted region,
// opaque fills written straight into the surface, the clip made only when
// Cairo is needed) against everything through Cairo: each case is drawn
// under each kind of repainted region both ways, and the window's pixels
// must be the same, byte for byte.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "InterfaceTestSupport.h"
#include "WindowCanvas.h"

using namespace kit::test;

namespace {

struct DrawCase {
	const char* name;
	std::function<void(BView*)> draw;
};

struct RegionCase {
	const char* name;
	// The rectangles invalidated (view coordinates) before the case draws.
	std::vector<BRect> rects;
};

constexpr float kViewWidth = 160, kViewHeight = 100;

// One-pixel rows every `period` rows from `first`, like the gaps between
// panels that moved.
std::vector<BRect> Rows(float first, float period)
{
	std::vector<BRect> rows;
	for (float y = first; y < kViewHeight; y += period)
		rows.push_back(BRect(0, y, kViewWidth - 1, y));
	return rows;
}

std::vector<BRect> Columns(float first, float period)
{
	std::vector<BRect> columns;
	for (float x = first; x < kViewWidth; x += period)
		columns.push_back(BRect(x, 0, x, kViewHeight - 1));
	return columns;
}

const rgb_color kBase = {40, 90, 200, 255};
const rgb_color kInk = {200, 17, 3, 255};
const rgb_color kLow = {10, 220, 120, 255};

// The window's surface as drawn with `path`: the view (inside a parent, at
// a fractional offset) first covered with kBase, then `rects` invalidated
// and the case drawn into them.
std::vector<uint32> Render(kit::DrawPath path, const DrawCase& c, const RegionCase& region)
{
	bool drawCase = false;
	TestWindow window(BRect(100, 100, 299, 219));
	window->Lock();
	window->Canvas_()->SetDrawPath(path);
	window->Unlock();
	BView* parent = new BView(BRect(0, 0, 199, 119), "parent", B_FOLLOW_ALL, 0);
	parent->SetViewColor(make_color(128, 128, 128));
	auto* view =
	        new FunctionView(BRect(13.4f, 7.6f, 13.4f + kViewWidth - 1, 7.6f + kViewHeight - 1),
	                         [&](BView* v, BRect update) {
		                         v->SetLowColor(kLow);
		                         if (!drawCase) {
			                         v->SetHighColor(kBase);
			                         v->FillRect(update);
			                         return;
		                         }
		                         v->SetHighColor(kInk);
		                         c.draw(v);
	                         });
	view->SetViewColor(make_color(250, 250, 250));
	parent->AddChild(view);
	window.Add(parent);
	window.Pixels(); // the first pass has drawn

	std::vector<uint32> pixels;
	if (!window->Lock())
		return pixels;
	drawCase = true;
	for (const BRect& rect : region.rects)
		view->Invalidate(rect);
	kit::WindowCanvas* canvas = window->Canvas_();
	canvas->Update();
	cairo_surface_t* surface = canvas->Surface();
	if (surface) {
		cairo_surface_flush(surface);
		const int width = cairo_image_surface_get_width(surface);
		const int height = cairo_image_surface_get_height(surface);
		const int stride = cairo_image_surface_get_stride(surface);
		const unsigned char* data = cairo_image_surface_get_data(surface);
		pixels.resize(size_t(width) * height + 2);
		pixels[0] = uint32(width);
		pixels[1] = uint32(height);
		for (int y = 0; y < height; y++)
			memcpy(&pixels[2 + size_t(y) * width], data + size_t(y) * stride, size_t(width) * 4);
	}
	drawCase = false;
	window->Unlock();
	return pixels;
}

std::string FirstDifference(const std::vector<uint32>& a, const std::vector<uint32>& b)
{
	if (a.size() != b.size() || a.size() < 2)
		return "surfaces of different sizes";
	const uint32 width = a[0];
	int count = 0;
	std::string first;
	for (size_t i = 2; i < a.size(); i++) {
		if (a[i] == b[i])
			continue;
		if (count++ == 0) {
			char text[120];
			snprintf(text, sizeof(text), "pixel (%u, %u): %08x with shortcuts, %08x through Cairo",
			         uint32((i - 2) % width), uint32((i - 2) / width), a[i], b[i]);
			first = text;
		}
	}
	return count == 0 ? "" : first + " (" + std::to_string(count) + " pixels differ)";
}

BBitmap* TestBitmap()
{
	auto* bitmap = new BBitmap(BRect(0, 0, 11, 7), B_RGBA32);
	auto* bits = static_cast<uint8*>(bitmap->Bits());
	for (int y = 0; y < 8; y++) {
		for (int x = 0; x < 12; x++) {
			uint8* p = bits + y * bitmap->BytesPerRow() + x * 4;
			p[0] = uint8(x * 20); // blue
			p[1] = uint8(y * 30); // green
			p[2] = 200;           // red
			p[3] = uint8((x + y) % 3 == 0 ? 0 : (x + y) * 15);
		}
	}
	return bitmap;
}

const std::vector<DrawCase> kDrawCases = {
        {"FillWholePixels", [](BView* v) { v->FillRect(BRect(5, 3, 120, 80)); }},
        {"FillFractional", [](BView* v) { v->FillRect(BRect(4.5f, 2.49f, 100.5f, 61.5f)); }},
        {"FillBeyondTheView", [](BView* v) { v->FillRect(BRect(-50, -20, 400, 300)); }},
        {"FillFarAway", [](BView* v) { v->FillRect(BRect(-3e9f, 1e6f, 3e9f, 2e6f)); }},
        {"FillOnePixel", [](BView* v) { v->FillRect(BRect(17, 21, 17, 21)); }},
        {"FillLow", [](BView* v) { v->FillRect(BRect(8, 8, 90, 70), B_SOLID_LOW); }},
        {"FillPattern", [](BView* v) { v->FillRect(BRect(8, 8, 90, 70), B_MIXED_COLORS); }},
        {"FillErase",
         [](BView* v) {
	         v->SetDrawingMode(B_OP_ERASE);
	         v->FillRect(BRect(3, 30, 150, 50));
         }},
        {"FillInvert",
         [](BView* v) {
	         v->SetDrawingMode(B_OP_INVERT);
	         v->FillRect(BRect(3, 30, 150, 50));
         }},
        {"FillOverTransparent",
         [](BView* v) {
	         v->SetDrawingMode(B_OP_OVER);
	         v->SetHighColor(B_TRANSPARENT_COLOR);
	         v->FillRect(BRect(3, 3, 150, 50));
	         v->SetHighColor(kInk);
	         v->FillRect(BRect(10, 40, 60, 90));
         }},
        {"FillAlphaOpaque",
         [](BView* v) {
	         v->SetDrawingMode(B_OP_ALPHA);
	         v->FillRect(BRect(3, 3, 150, 50));
         }},
        {"FillAlphaHalf",
         [](BView* v) {
	         v->SetDrawingMode(B_OP_ALPHA);
	         v->SetHighColor(make_color(200, 17, 3, 128));
	         v->FillRect(BRect(3, 3, 150, 50));
         }},
        {"FillOtherModes",
         [](BView* v) {
	         v->SetDrawingMode(B_OP_ADD);
	         v->FillRect(BRect(3, 3, 70, 50));
	         v->SetDrawingMode(B_OP_BLEND);
	         v->FillRect(BRect(50, 30, 150, 90));
         }},
        {"StrokeThin", [](BView* v) { v->StrokeRect(BRect(2, 2, 157, 97)); }},
        {"StrokeFractional", [](BView* v) { v->StrokeRect(BRect(2.5f, 1.4f, 140.5f, 88.5f)); }},
        {"StrokeNarrow", [](BView* v) { v->StrokeRect(BRect(20, 5, 21, 90)); }},
        {"StrokeWidePen",
         [](BView* v) {
	         v->SetPenSize(3);
	         v->StrokeRect(BRect(4, 4, 150, 90));
	         v->SetPenSize(0.4f);
	         v->StrokeRect(BRect(30, 30, 60, 60));
         }},
        {"StrokePattern", [](BView* v) { v->StrokeRect(BRect(2, 2, 150, 90), B_MIXED_COLORS); }},
        {"StrokeAlphaHalf",
         [](BView* v) {
	         v->SetDrawingMode(B_OP_ALPHA);
	         v->SetHighColor(make_color(200, 17, 3, 100));
	         v->StrokeRect(BRect(2, 2, 150, 90));
         }},
        {"Lines",
         [](BView* v) {
	         v->StrokeLine(BPoint(0, 0), BPoint(159, 99));
	         v->StrokeLine(BPoint(3, 90), BPoint(150, 4.5f));
	         v->StrokeLine(BPoint(10, 50), BPoint(140, 50));
	         v->StrokeLine(BPoint(77, 2), BPoint(77, 98), B_SOLID_LOW);
	         v->SetPenSize(4);
	         v->StrokeLine(BPoint(10, 10), BPoint(140, 80));
	         v->SetDrawingMode(B_OP_ALPHA);
	         v->SetHighColor(make_color(0, 0, 255, 90));
	         v->SetPenSize(1);
	         v->StrokeLine(BPoint(0, 99), BPoint(159, 0));
         }},
        {"Ellipses",
         [](BView* v) {
	         v->FillEllipse(BRect(10, 10, 70, 50));
	         v->SetPenSize(2);
	         v->StrokeEllipse(BRect(60, 30, 150, 95));
         }},
        {"Bitmaps",
         [](BView* v) {
	         std::unique_ptr<BBitmap> bitmap(TestBitmap());
	         v->DrawBitmap(bitmap.get(), BPoint(3, 4));
	         v->SetDrawingMode(B_OP_ALPHA);
	         v->DrawBitmap(bitmap.get(), BPoint(40.5f, 20));
	         v->SetDrawingMode(B_OP_OVER);
	         v->DrawBitmap(bitmap.get(), bitmap->Bounds(), BRect(60, 40, 155, 97));
         }},
        {"TextLadder",
         [](BView* v) {
	         // The same text one row lower at each step: every way a text can
	         // lie against the edges of the repainted rows.
	         v->SetDrawingMode(B_OP_ALPHA);
	         for (int i = 0; i < 28; i++)
		         v->DrawString("Åg", BPoint(-3.0f + i * 6.0f, 12.0f + i * 2.7f));
         }},
        {"TextLadderOfHintedEdges",
         [](BView* v) {
	         // Letters whose pixels hinting moves past their outlines (the
	         // marks of Ö, the underscore and the equals sign), a row and a
	         // fraction of a pixel further at each step.
	         v->SetDrawingMode(B_OP_OVER);
	         for (int i = 0; i < 40; i++)
		         v->DrawString("Ö_=ª", BPoint(-4.0f + i * 4.3f, 6.0f + i * 2.3f));
         }},
        {"TextFarReachingLetters",
         [](BView* v) {
	         // The letters whose ink reaches furthest beyond the font's
	         // ascent, descent and advance, in bold, oblique and large faces.
	         const char* kFar = "\u01d5\u01d7\u01db\u01aa\u029d\u0286\u010f\u0187\u02ea\u023fJ";
	         const char* kStyles[] = {"Book", "Bold", "Oblique"};
	         for (int i = 0; i < 12; i++) {
		         BFont font;
		         font.SetFamilyAndStyle("DejaVu Sans", kStyles[i % 3]);
		         font.SetSize(i < 9 ? 10 + i : 30);
		         v->SetFont(&font);
		         v->DrawString(kFar, BPoint(-2.0f + (i % 4) * 37.0f, 8.0f + i * 7.3f));
	         }
         }},
        {"TextModes",
         [](BView* v) {
	         v->DrawString("Copy jumps", BPoint(2, 14));
	         v->SetDrawingMode(B_OP_OVER);
	         v->DrawString("Over: ÉÎÕ qypj", BPoint(2, 40.5f));
	         v->SetDrawingMode(B_OP_ERASE);
	         v->DrawString("Erase", BPoint(90, 60));
	         v->SetDrawingMode(B_OP_ALPHA);
	         v->SetHighColor(make_color(0, 0, 0, 140));
	         v->SetFontSize(20);
	         v->DrawString("Alpha Wg", BPoint(-5, 99));
	         v->DrawString("off the right edge", BPoint(140, 80));
         }},
        {"TextAgainstTheEdges",
         [](BView* v) {
	         // Letters whose ink reaches beyond the font's ascent or advance,
	         // each placed so that the box of its ascent, descent and width
	         // just misses a repainted row (SparseRows: 26) or column
	         // (SparseColumns: 75 and 145), which its ink touches.
	         const char* kStyles[] = {"Book", "Bold", "Oblique"};
	         const float kSizes[] = {13, 17, 30};
	         for (int i = 0; i < 3; i++) {
		         BFont font;
		         font.SetFamilyAndStyle("DejaVu Sans", kStyles[i]);
		         font.SetSize(kSizes[i]);
		         v->SetFont(&font);
		         font_height height;
		         v->GetFontHeight(&height);
		         v->DrawString("\u01d5",
		                       BPoint(8.0f + i * 16.0f, 26.0f + std::ceil(height.ascent)));
		         v->DrawString("\u01aa", BPoint(76.0f, 50.0f + i * 20.0f));
		         const float width = v->StringWidth("\u010f");
		         v->DrawString("\u010f", BPoint(144.4f - width, 50.0f + i * 20.0f));
	         }
         }},
        {"TextStackedMarks",
         [](BView* v) {
	         // Combining marks and the faces of other scripts may reach
	         // beyond the line: such text is drawn whatever the region.
	         std::string below = "a", above = "x";
	         for (int i = 0; i < 24; i++) {
		         below += "\u0316";
		         above += "\u0301";
	         }
	         v->DrawString(below.c_str(), BPoint(10, 14));
	         v->DrawString(above.c_str(), BPoint(60, 97));
	         v->DrawString("漢字 😀", BPoint(100, 60));
         }},
};

const std::vector<RegionCase> kRegionCases = {
        {"Whole", {BRect(0, 0, kViewWidth - 1, kViewHeight - 1)}},
        {"ThinRows", Rows(1, 7)},
        {"SparseRows", Rows(3, 23)},
        {"ThinColumns", Columns(0, 9)},
        {"SparseColumns", Columns(5, 70)},
        {"Pieces",
         {BRect(0, 0, 4, 4), BRect(30, 2, 31, 60), BRect(45.5f, 70, 150, 72),
          BRect(100, 10, 159, 10), BRect(5, 90, 60, 99), BRect(155, 0, 159, 99)}},
        {"TopRow", {BRect(0, 0, kViewWidth - 1, 0)}},
        {"BottomRow", {BRect(0, kViewHeight - 1, kViewWidth - 1, kViewHeight - 1)}},
};

class DrawPathTest : public testing::TestWithParam<std::tuple<size_t, size_t>> {};

TEST_P(DrawPathTest, ShortcutsDrawWhatCairoDraws)
{
	const DrawCase& c = kDrawCases[std::get<0>(GetParam())];
	const RegionCase& region = kRegionCases[std::get<1>(GetParam())];
	std::vector<uint32> shortcuts = Render(kit::DrawPath::kShortcuts, c, region);
	std::vector<uint32> cairo = Render(kit::DrawPath::kCairoOnly, c, region);
	ASSERT_GT(cairo.size(), 2u);
	EXPECT_EQ(FirstDifference(shortcuts, cairo), "");
}

// The case must change what the region shows: else it would compare only
// the first pass.
TEST(DrawPathTest, TheCasesDrawIntoTheRegion)
{
	const RegionCase& whole = kRegionCases[0];
	std::vector<uint32> base =
	        Render(kit::DrawPath::kCairoOnly, DrawCase{"none", [](BView*) {}}, whole);
	for (const DrawCase& c : kDrawCases) {
		if (std::string(c.name) == "FillFarAway")
			continue;
		EXPECT_NE(FirstDifference(Render(kit::DrawPath::kCairoOnly, c, whole), base), "") << c.name;
	}
}

INSTANTIATE_TEST_SUITE_P(Cases, DrawPathTest,
                         testing::Combine(testing::Range<size_t>(0, kDrawCases.size()),
                                          testing::Range<size_t>(0, kRegionCases.size())),
                         [](const testing::TestParamInfo<std::tuple<size_t, size_t>>& info) {
	                         return std::string(kDrawCases[std::get<0>(info.param)].name) + "_" +
	                                kRegionCases[std::get<1>(info.param)].name;
                         });

} // namespace
