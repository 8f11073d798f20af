// Exact pixels of BView drawing on the headless display: rectangles, lines,
// text placement and antialiasing, bitmaps under each drawing mode, state
// saving, view colours, transparency, clipping and partial updates.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "InterfaceTestSupport.h"

using namespace kit::test;

namespace {

// A pixel position in the window's bitmap. It equals view coordinates only while the view lies at
// the window's origin, as it does in Render(); tests with views placed elsewhere add the view's
// offset themselves.
struct Pixel {
	int32 x, y;
};

// Draws `draw` in a 300 x 200 view on white and returns the window pixels.
std::unique_ptr<BBitmap> Render(std::function<void(BView*, BRect)> draw)
{
	// The window lives only for this call, while the bitmap passes to the caller. Since `draw` is
	// not used after the return, callers may capture their own locals by reference in it.
	TestWindow window;
	window.Add(new FunctionView(BRect(0, 0, 299, 199), std::move(draw)));
	return window.Pixels();
}

// Compares the three colour channels exactly and leaves alpha out. A blend of `a` and `b` matches
// neither, which is how the antialiasing test tells smoothed pixels from solid ones.
bool IsPlain(rgb_color c, rgb_color a, rgb_color b)
{
	return (c.red == a.red && c.green == a.green && c.blue == a.blue) ||
	       (c.red == b.red && c.green == b.green && c.blue == b.blue);
}

// One channel below 200 is enough. For black text on white this leaves out the faintest edge
// pixels: a fifth of coverage gives 255 * 0.8 = 204, which is not ink, so such pixels do not widen
// the measured bounds of a glyph.
bool IsInk(rgb_color c)
{
	return c.red < 200 || c.green < 200 || c.blue < 200;
}

} // namespace

TEST(ViewPixelTest, FilledRectCoversItsEdgesAndNothingElse)
{
	auto pixels = Render([](BView* v, BRect) {
		v->SetHighColor(kRed);
		v->FillRect(BRect(10, 10, 19, 14));
	});
	for (Pixel p : std::vector<Pixel>{{10, 10}, {19, 10}, {10, 14}, {19, 14}, {15, 12}})
		EXPECT_PIXEL(pixels, p.x, p.y, kRed);
	// Both edges of a BRect are inclusive, so 10 to 19 is ten columns and 10 to 14 is five rows.
	// These probes lie one pixel outside, where a size computed without the extra one, or with one
	// too many, would show.
	for (Pixel p : std::vector<Pixel>{{9, 10}, {20, 10}, {10, 9}, {10, 15}, {20, 15}})
		EXPECT_PIXEL(pixels, p.x, p.y, kWhite);
}

TEST(ViewPixelTest, FractionalEdgesRoundToTheNearestPixelHalvesUp)
{
	// 146.5 rounds up to 147 and 2.4 down to 2. In the second rectangle 9.4 becomes 9, left of its
	// left edge 10, so it is empty; the sides are not swapped to make it valid.
	auto pixels = Render([](BView* v, BRect) {
		v->SetHighColor(kRed);
		v->FillRect(BRect(3, 0, 146.5, 2.4)); // columns 3..147, rows 0..2
		v->FillRect(BRect(10, 20, 9.4, 30));  // right of left once rounded: nothing
	});
	EXPECT_PIXEL(pixels, 3, 0, kRed);
	EXPECT_PIXEL(pixels, 147, 2, kRed);
	EXPECT_PIXEL(pixels, 148, 0, kWhite);
	EXPECT_PIXEL(pixels, 2, 0, kWhite);
	EXPECT_PIXEL(pixels, 3, 3, kWhite);
	// Had the sides of the empty rectangle been swapped, it would cover columns 9 and 10 and this
	// pixel would be red.
	EXPECT_PIXEL(pixels, 10, 25, kWhite);
}

TEST(ViewPixelTest, StrokedRectIsOnePixelOnTheEdges)
{
	auto pixels = Render([](BView* v, BRect) {
		v->SetHighColor(kBlack);
		v->StrokeRect(BRect(10, 10, 20, 18));
		v->StrokeRect(BRect(40, 10, 40, 18)); // one column wide: a line
	});
	for (Pixel p : std::vector<Pixel>{{10, 10},
	                                  {20, 10},
	                                  {10, 18},
	                                  {20, 18},
	                                  {15, 10},
	                                  {15, 18},
	                                  {10, 14},
	                                  {20, 14},
	                                  {40, 10},
	                                  {40, 18}})
		EXPECT_PIXEL(pixels, p.x, p.y, kBlack);
	// Pixels just inside and just outside the outline: a pen two pixels wide, or one centred
	// between pixels, would touch some of them.
	for (Pixel p : std::vector<Pixel>{{11, 11}, {19, 17}, {15, 14}, {9, 10}, {21, 18}, {15, 19}})
		EXPECT_PIXEL(pixels, p.x, p.y, kWhite);
}

// One line and the pixels to probe: those in `covered` must be black and those in `clear` white. A
// pixel in neither list is not checked, so a new case should name the neighbours where a wrong
// line would spill.
struct LineCase {
	const char* name;
	BPoint start, end;
	std::vector<Pixel> covered;
	std::vector<Pixel> clear;
};

class StrokeLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(StrokeLineTest, CoversExactlyItsPixels)
{
	const LineCase& c = GetParam();
	auto pixels = Render([&c](BView* v, BRect) {
		v->SetHighColor(kBlack);
		v->StrokeLine(c.start, c.end, B_SOLID_HIGH);
	});
	for (Pixel p : c.covered)
		EXPECT_PIXEL(pixels, p.x, p.y, kBlack);
	for (Pixel p : c.clear)
		EXPECT_PIXEL(pixels, p.x, p.y, kWhite);
}

// Both end points are part of the line. In the diagonals 286.5 rounds up to 287 and 290.5 to 291,
// giving five columns for five rows and so one pixel in each row. The clear pixels beside a step,
// such as (288, 5), catch a line that thickens there.
INSTANTIATE_TEST_SUITE_P(
        Lines, StrokeLineTest,
        testing::Values(LineCase{"horizontal",
                                 BPoint(2, 5),
                                 BPoint(8, 5),
                                 {{2, 5}, {5, 5}, {8, 5}},
                                 {{1, 5}, {9, 5}, {5, 4}, {5, 6}}},
                        LineCase{"vertical",
                                 BPoint(7, 3),
                                 BPoint(7, 9),
                                 {{7, 3}, {7, 9}},
                                 {{7, 2}, {7, 10}, {6, 5}, {8, 5}}},
                        // The close box's cross of a notice 296 pixels wide.
                        LineCase{"falling diagonal",
                                 BPoint(286.5, 5),
                                 BPoint(290.5, 9),
                                 {{287, 5}, {288, 6}, {289, 7}, {290, 8}, {291, 9}},
                                 {{286, 5}, {288, 5}, {292, 9}}},
                        LineCase{"rising diagonal",
                                 BPoint(286.5, 9),
                                 BPoint(290.5, 5),
                                 {{287, 9}, {288, 8}, {289, 7}, {290, 6}, {291, 5}},
                                 {{287, 8}, {291, 6}}},
                        LineCase{"single point",
                                 BPoint(50, 50),
                                 BPoint(50, 50),
                                 {{50, 50}},
                                 {{49, 50}, {51, 50}, {50, 49}, {50, 51}}}),
        [](const testing::TestParamInfo<LineCase>& info) {
	        // Test names in GoogleTest may hold only letters, digits and underscores, so "falling
	        // diagonal" is registered as falling_diagonal.
	        std::string name = info.param.name;
	        for (char& ch : name) {
		        if (ch == ' ')
			        ch = '_';
	        }
	        return name;
        });

TEST(ViewPixelTest, ShapesAreNotAntialiasedButTextIs)
{
	auto pixels = Render([](BView* v, BRect) {
		v->SetHighColor(kRed);
		v->FillEllipse(BRect(10, 10, 60, 40));
		v->StrokeLine(BPoint(70, 10), BPoint(130, 37));
		v->SetHighColor(kBlack);
		v->DrawString("Ohm wave", BPoint(10, 100));
	});
	// Rows 0 to 59 hold only the ellipse and the slanted line, rows 80 to 109 only the text, so
	// each kind is judged apart. The shapes are checked with ASSERT, which stops at the first
	// blended pixel instead of reporting up to 60 * 140 of them.
	int text = 0;
	for (int32 y = 0; y < 60; y++) {
		for (int32 x = 0; x < 140; x++)
			ASSERT_TRUE(IsPlain(pixels->PixelAt(x, y), kRed, kWhite)) << x << "," << y;
	}
	for (int32 y = 80; y < 110; y++) {
		for (int32 x = 0; x < 120; x++) {
			if (!IsPlain(pixels->PixelAt(x, y), kBlack, kWhite))
				text++;
		}
	}
	EXPECT_GT(text, 5) << "text shows no antialiased pixels";
}

TEST(ViewPixelTest, TextStandsOnItsBaselineRowAndStartsAtTheX)
{
	auto pixels = Render([](BView* v, BRect) {
		v->SetHighColor(kBlack);
		v->DrawString("HH", BPoint(20, 40));
		v->DrawString("g", BPoint(60, 40));
	});
	// The start values lie outside the scanned area. If no ink is found, `lowest` stays -1 and the
	// baseline check fails rather than passing on an empty picture.
	int32 lowest = -1, leftmost = 1000, highest = 1000;
	for (int32 y = 0; y < 60; y++) {
		// The scan ends at column 54, before the "g" drawn at 60, whose descender would otherwise
		// push `lowest` below the baseline.
		for (int32 x = 0; x < 55; x++) {
			if (IsInk(pixels->PixelAt(x, y))) {
				lowest = std::max(lowest, y);
				highest = std::min(highest, y);
				leftmost = std::min(leftmost, x);
			}
		}
	}
	EXPECT_EQ(lowest, 40) << "a capital letter's bottom lies in the baseline row";
	// The first letter may keep a small blank margin at its left, so up to two columns after the
	// pen's x are accepted, but no ink may lie before it.
	EXPECT_GE(leftmost, 20);
	EXPECT_LE(leftmost, 22);
	font_height height;
	be_plain_font->GetHeight(&height);
	// The cast drops the fraction of the ascent: with 11.6 the top row allowed is 40 - 11 = 29.
	EXPECT_GE(highest, 40 - static_cast<int32>(height.ascent));
	bool descender = false;
	for (int32 x = 58; x < 75; x++) {
		// Row 42 is two rows below the baseline, so ink there can only come from the descender of
		// the "g".
		if (IsInk(pixels->PixelAt(x, 42)))
			descender = true;
	}
	EXPECT_TRUE(descender) << "a descender reaches below the baseline";
}

TEST(ViewPixelTest, DrawStringMovesThePenByTheStringWidth)
{
	TestWindow window;
	float penX = 0, width = 0;
	// The width is measured in the same view and the same hook as the drawing, so both use one
	// font. The results leave through references and hold their values only once Pixels() below
	// has run the drawing.
	window.Add(new FunctionView(BRect(0, 0, 299, 199), [&](BView* v, BRect) {
		v->DrawString("Bellwether", BPoint(10, 30));
		penX = v->PenLocation().x;
		width = v->StringWidth("Bellwether");
	}));
	window.Pixels();
	EXPECT_FLOAT_EQ(penX, 10 + width);
}

// A bitmap of one colour drawn on white under one mode. The name goes to GoogleTest unchanged, so
// it must already be free of spaces.
struct BitmapModeCase {
	const char* name;
	drawing_mode mode;
	rgb_color pixel;    // every pixel of the bitmap
	rgb_color expected; // on white
};

class BitmapModeTest : public testing::TestWithParam<BitmapModeCase> {};

TEST_P(BitmapModeTest, DrawsByTheMode)
{
	const BitmapModeCase& c = GetParam();
	BBitmap bitmap(BRect(0, 0, 3, 3), B_RGBA32);
	uint8* bits = static_cast<uint8*>(bitmap.Bits());
	// Fills the 4 x 4 pixels as one run in the byte order blue, green, red, alpha. This relies on
	// each row being exactly 16 bytes, without padding; a bitmap of another width or format would
	// have to step by BytesPerRow().
	for (int32 i = 0; i < 16; i++) {
		bits[i * 4 + 0] = c.pixel.blue;
		bits[i * 4 + 1] = c.pixel.green;
		bits[i * 4 + 2] = c.pixel.red;
		bits[i * 4 + 3] = c.pixel.alpha;
	}
	auto pixels = Render([&](BView* v, BRect) {
		v->SetDrawingMode(c.mode);
		// The asynchronous call may return before the bitmap has been read; Sync() waits for it,
		// so the drawing is complete when the hook ends.
		v->DrawBitmapAsync(&bitmap, BPoint(10, 10));
		v->Sync();
	});
	rgb_color got = pixels->PixelAt(11, 11);
	// Rounding in the blend may differ by one. Red with alpha 128 over white leaves green at 255 *
	// (255 - 128) / 255 = 127, so 126 to 128 pass.
	EXPECT_NEAR(got.red, c.expected.red, 1) << ColorText(got);
	EXPECT_NEAR(got.green, c.expected.green, 1) << ColorText(got);
	EXPECT_NEAR(got.blue, c.expected.blue, 1) << ColorText(got);
	// Equal opposite corners show that the bitmap reaches its whole 4 x 4 area, and the two white
	// probes that it goes no further.
	EXPECT_PIXEL(pixels, 10, 10, pixels->PixelAt(13, 13));
	EXPECT_PIXEL(pixels, 14, 14, kWhite);
	EXPECT_PIXEL(pixels, 9, 9, kWhite);
}

INSTANTIATE_TEST_SUITE_P(
        Modes, BitmapModeTest,
        testing::Values(
                BitmapModeCase{"alpha_half", B_OP_ALPHA, {255, 0, 0, 128}, {255, 127, 127, 255}},
                BitmapModeCase{"alpha_opaque", B_OP_ALPHA, {0, 0, 255, 255}, {0, 0, 255, 255}},
                BitmapModeCase{"alpha_clear", B_OP_ALPHA, {0, 0, 255, 0}, {255, 255, 255, 255}},
                BitmapModeCase{"copy_ignores_alpha", B_OP_COPY, {255, 0, 0, 128}, {255, 0, 0, 255}},
                BitmapModeCase{"over_skips_transparent",
                               B_OP_OVER,
                               B_TRANSPARENT_COLOR,
                               {255, 255, 255, 255}},
                BitmapModeCase{"over_draws_others", B_OP_OVER, {0, 255, 0, 255}, {0, 255, 0, 255}}),
        [](const testing::TestParamInfo<BitmapModeCase>& info) {
	        return std::string(info.param.name);
        });

TEST(ViewPixelTest, BitmapsAreScaledIntoTheirDestinationAndPalettedOnesUseTheColourMap)
{
	BBitmap paletted(BRect(0, 0, 1, 1), B_CMAP8);
	uint8* bits = static_cast<uint8*>(paletted.Bits());
	bits[0] = index_for_color(255, 0, 0);
	bits[1] = index_for_color(0, 0, 255);
	// The second row starts at BytesPerRow(), not at index 2, because rows may be padded beyond
	// their two pixels.
	bits[paletted.BytesPerRow()] = B_TRANSPARENT_MAGIC_CMAP8;
	bits[paletted.BytesPerRow() + 1] = index_for_color(0, 0, 0);
	auto pixels = Render([&](BView* v, BRect) {
		v->SetDrawingMode(B_OP_ALPHA);
		// Two by two pixels go into columns and rows 20 to 23, so each source pixel becomes a 2 x
		// 2 block: source (1, 0) fills columns 22 and 23 in rows 20 and 21.
		v->DrawBitmap(&paletted, paletted.Bounds(), BRect(20, 20, 23, 23)); // 2x
	});
	EXPECT_PIXEL(pixels, 20, 20, kRed);
	EXPECT_PIXEL(pixels, 21, 21, kRed);
	EXPECT_PIXEL(pixels, 22, 20, kBlue);
	EXPECT_PIXEL(pixels, 20, 22, kWhite); // the transparent index
	EXPECT_PIXEL(pixels, 23, 23, kBlack);
	EXPECT_PIXEL(pixels, 24, 24, kWhite);
}

TEST(ViewPixelTest, ShapesHonourTheHighColoursAlphaOnlyUnderAlphaMode)
{
	auto pixels = Render([](BView* v, BRect) {
		// The same half transparent red is used twice. In the default copy mode it is painted
		// solid; under B_OP_ALPHA it mixes with white, where green falls to 127 while red stays
		// 255, being 255 on both sides.
		v->SetHighColor(255, 0, 0, 128);
		v->FillRect(BRect(0, 0, 9, 9));
		v->SetDrawingMode(B_OP_ALPHA);
		v->FillRect(BRect(20, 0, 29, 9));
	});
	EXPECT_PIXEL(pixels, 5, 5, kRed);
	rgb_color blended = pixels->PixelAt(25, 5);
	EXPECT_NEAR(blended.green, 127, 1);
	EXPECT_EQ(blended.red, 255);
}

TEST(ViewPixelTest, PopStateRestoresWhatPushStateSaved)
{
	TestWindow window;
	rgb_color highAfter = {}, lowAfter = {};
	drawing_mode modeAfter = B_OP_COPY;
	float sizeAfter = 0;
	window.Add(new FunctionView(BRect(0, 0, 299, 199), [&](BView* v, BRect) {
		v->PopState(); // an empty stack: nothing happens
		v->SetHighColor(kRed);
		v->PushState();
		// Between push and pop each value that is read back later is changed: both colours, the
		// mode and the font. The high colour was set before the push, so getting red back proves a
		// restore to the saved state and not a reset to defaults.
		v->SetHighColor(kBlue);
		v->SetLowColor(kBlack);
		v->SetDrawingMode(B_OP_ALPHA);
		BFont big(be_bold_font);
		big.SetSize(30);
		v->SetFont(&big);
		v->FillRect(BRect(0, 0, 9, 9));
		v->PopState();
		highAfter = v->HighColor();
		lowAfter = v->LowColor();
		modeAfter = v->DrawingMode();
		BFont font;
		v->GetFont(&font);
		sizeAfter = font.Size();
		// Drawn after the pop without setting a colour, so that the restored state is seen to
		// govern drawing and not just the getters.
		v->FillRect(BRect(20, 0, 29, 9));
	}));
	auto pixels = window.Pixels();
	EXPECT_PIXEL(pixels, 5, 5, kBlue);
	EXPECT_PIXEL(pixels, 25, 5, kRed);
	EXPECT_EQ(highAfter, kRed);
	EXPECT_EQ(lowAfter, kWhite);
	EXPECT_EQ(modeAfter, B_OP_COPY);
	EXPECT_FLOAT_EQ(sizeAfter, be_plain_font->Size());
}

TEST(ViewPixelTest, TheViewColourIsFilledBeforeDrawUnlessTransparent)
{
	TestWindow window;
	// A parent painting red, a plain child in blue, a transparent child
	// that draws one black square.
	auto* parent = new FunctionView(BRect(0, 0, 199, 99), [](BView* v, BRect) {
		v->SetHighColor(kRed);
		v->FillRect(v->Bounds());
	});
	auto* plain = new FunctionView(BRect(10, 10, 49, 49), nullptr, 0);
	plain->SetViewColor(kBlue);
	// The square covers 0 to 4 in this view, which is 60 to 64 by 10 to 14 in the window. The rest
	// of the view is never painted by it, so (80, 30) keeps the parent's red.
	auto* clear = new FunctionView(BRect(60, 10, 99, 49), [](BView* v, BRect) {
		v->SetHighColor(kBlack);
		v->FillRect(BRect(0, 0, 4, 4));
	});
	clear->SetViewColor(B_TRANSPARENT_COLOR);
	// The children join before the parent is in a window, so no window lock is needed here.
	parent->AddChild(plain);
	parent->AddChild(clear);
	window.Add(parent);
	auto pixels = window.Pixels();
	EXPECT_PIXEL(pixels, 30, 30, kBlue);  // filled without B_WILL_DRAW too
	EXPECT_PIXEL(pixels, 62, 12, kBlack); // drawn by the transparent view
	EXPECT_PIXEL(pixels, 80, 30, kRed);   // the parent shows through
	EXPECT_PIXEL(pixels, 150, 80, kRed);
	EXPECT_PIXEL(pixels, 250, 150, kWhite); // the window's own background
}

TEST(ViewPixelTest, ChildrenAreClippedToTheirParent)
{
	TestWindow window;
	auto* parent = new FunctionView(BRect(10, 10, 49, 49), nullptr);
	// The frame is in the parent's coordinates: 20 becomes 30 in the window, and the parent ends
	// at 49, which leaves 30 to 49 visible. The fill overshoots on all sides, so only clipping can
	// hold it there.
	auto* child = new FunctionView(BRect(20, 20, 200, 200), [](BView* v, BRect) {
		v->SetHighColor(kBlue);
		v->FillRect(BRect(-50, -50, 500, 500));
	});
	parent->AddChild(child);
	window.Add(parent);
	auto pixels = window.Pixels();
	EXPECT_PIXEL(pixels, 30, 30, kBlue);
	EXPECT_PIXEL(pixels, 49, 49, kBlue);
	EXPECT_PIXEL(pixels, 50, 50, kWhite);
	EXPECT_PIXEL(pixels, 29, 29, kWhite); // outside the child, inside the parent
	EXPECT_PIXEL(pixels, 100, 100, kWhite);
}

TEST(ViewPixelTest, InvalidateRedrawsOnlyTheAskedArea)
{
	TestWindow window;
	rgb_color color = kRed;
	auto* view = window.Add(new FunctionView(BRect(0, 0, 99, 99), [&](BView* v, BRect update) {
		v->SetHighColor(color);
		v->FillRect(update);
	}));
	auto first = window.Pixels();
	EXPECT_PIXEL(first, 50, 50, kRed);
	window->Lock();
	// The draw count is read and the colour changed while the window is locked, so its thread
	// cannot draw between these steps and spoil the count.
	int draws = view->fDraws;
	color = kBlue;
	view->Invalidate(BRect(10, 10, 19, 14));
	window->Unlock();
	auto second = window.Pixels();
	EXPECT_EQ(view->fDraws, draws + 1);
	EXPECT_EQ(view->fLastUpdate, BRect(10, 10, 19, 14));
	EXPECT_PIXEL(second, 10, 10, kBlue);
	EXPECT_PIXEL(second, 19, 14, kBlue);
	// The variable is already blue here, so red just outside the rectangle shows that the earlier
	// pixels were kept.
	EXPECT_PIXEL(second, 20, 14, kRed);
	EXPECT_PIXEL(second, 19, 15, kRed);
}

TEST(ViewPixelTest, DrawingOutsideDrawIsShownToo)
{
	TestWindow window;
	auto* view = window.Add(new FunctionView(BRect(0, 0, 99, 99), nullptr));
	window.Pixels();
	window->Lock();
	// No Invalidate() follows and the view has no draw function, so no update pass could produce
	// this square; it must come from the direct drawing, made under the lock.
	view->SetHighColor(kRed);
	view->FillRect(BRect(5, 5, 9, 9));
	window->Unlock();
	auto pixels = window.Pixels();
	EXPECT_PIXEL(pixels, 5, 5, kRed);
	EXPECT_PIXEL(pixels, 10, 10, kWhite);
}

TEST(ViewPixelTest, AWindowTallerThanTheScreenKeepsOnlyItsVisiblePart)
{
	// 300 x 100000 pixels would be 120 MB; only the screen's 800 rows exist.
	TestWindow window(BRect(0, 0, 299, 99999));
	window.Add(new FunctionView(BRect(0, 0, 299, 99999), [](BView* v, BRect update) {
		v->SetHighColor(kRed);
		v->FillRect(update);
	}));
	BRect area;
	auto pixels = window.Pixels(&area);
	ASSERT_TRUE(pixels);
	EXPECT_EQ(area, BRect(0, 0, 299, 799));
	EXPECT_EQ(pixels->Bounds(), BRect(0, 0, 299, 799));
	EXPECT_PIXEL(pixels, 150, 799, kRed);

	// Moved up by 50000 pixels, it shows rows 50000 to 50799.
	window->Lock();
	// `area` tells in window coordinates which part the bitmap holds. With the window's top at
	// -50000, the screen's row 0 is window row 50000 and its row 799 is window row 50799.
	window->MoveTo(0, -50000);
	window->Unlock();
	pixels = window.Pixels(&area);
	EXPECT_EQ(area, BRect(0, 50000, 299, 50799));
}

TEST(ViewPixelTest, AWindowPartlyOffTheScreenKeepsTheScreensPart)
{
	// The screen is 1280 x 800, so a window at (1200, 700) has 80 columns and 100 rows on it: 0 to
	// 79 and 0 to 99.
	TestWindow window(BRect(1200, 700, 1499, 899));
	window.Add(new FunctionView(BRect(0, 0, 299, 199), nullptr));
	BRect area;
	auto pixels = window.Pixels(&area);
	ASSERT_TRUE(pixels);
	EXPECT_EQ(area, BRect(0, 0, 79, 99));
}

TEST(ViewPixelTest, TextFromOutsideDrawsWhateverItHolds)
{
	// Invalid UTF-8 draws replacement characters; other scripts and emoji
	// draw through fallback fonts (or boxes where none is installed).
	const char* texts[] = {"ab\xff\xfe\xc3", "通知", "🔔", "a\0b"};
	// Taken as a C string the last text ends at its zero byte, so only its "a" is drawn. The check
	// asks for some ink and not for particular glyphs, since those depend on the installed fonts.
	for (const char* text : texts) {
		auto pixels = Render([text](BView* v, BRect) {
			v->SetHighColor(kBlack);
			v->DrawString(text, BPoint(10, 40));
		});
		int ink = 0;
		for (int32 y = 20; y < 50; y++) {
			for (int32 x = 10; x < 80; x++)
				ink += IsInk(pixels->PixelAt(x, y)) ? 1 : 0;
		}
		EXPECT_GT(ink, 3) << text;
	}
}

// A repaint of part of a view draws its text as a repaint of all of it
// does: the strip that a clip or the surface's edge cuts through a line
// (above its baseline, through its marks, beside its first letters) gets
// the same pixels there as the whole line.
class TextInPartTest : public testing::TestWithParam<const char*> {};

TEST_P(TextInPartTest, EqualsTheWholeText)
{
	const char* text = GetParam();
	TestWindow window;
	// The hook ignores the update rectangle and draws both lines whole every time, leaving it to
	// the clip to cut them.
	auto* view = window.Add(new FunctionView(BRect(0, 0, 299, 99), [text](BView* v, BRect) {
		v->SetHighColor(0, 0, 0);
		v->SetFont(be_plain_font);
		v->DrawString(text, BPoint(8, 40));
		v->SetFont(be_bold_font);
		v->DrawString(text, BPoint(8, 75));
	}));
	const auto whole = window.Pixels();
	ASSERT_TRUE(whole);
	// Copies the raw bytes of the whole bitmap, so the comparison covers the pixels outside the
	// repainted part as well as those in it.
	const auto bytes = [](const BBitmap& b) {
		const auto* data = static_cast<const uint8*>(b.Bits());
		return std::vector<uint8>(data, data + b.BitsLength());
	};
	std::vector<BRect> parts;
	// Every row from above the first line to below the second baseline is used as a cut twice, as
	// the last row of an upper part and the first of a lower one. With the 18 column cuts this
	// makes 60 * 2 + 18 = 138 repaints for each text.
	for (int row = 22; row <= 81; row++) {
		parts.push_back(BRect(0, 0, 299, row));
		parts.push_back(BRect(0, row, 299, 99));
	}
	for (int column = 6; column <= 40; column += 2)
		parts.push_back(BRect(column, 0, 299, 99));
	// The parts are repainted one after another in the same window, so each starts from the result
	// of those before. Antialiased edges stay equal only if the background is filled again first;
	// text blended over itself would grow darker.
	for (const BRect& part : parts) {
		window->Lock();
		view->Invalidate(part);
		window->Unlock();
		const auto now = window.Pixels();
		ASSERT_TRUE(now);
		EXPECT_EQ(bytes(*now), bytes(*whole))
		        << "repainted " << part.left << "," << part.top << " - " << part.right << ","
		        << part.bottom;
	}
}

// There is no naming function here, as the texts hold characters that test names may not;
// GoogleTest numbers the cases instead.
INSTANTIATE_TEST_SUITE_P(Texts, TextInPartTest,
                         testing::Values("Panel 0 ÄÖ", "ÄÖÜ Åland Ŷ Ǻ gjpq", "Ωμέγα Ёлка Й", "日本語 混在 Ä",
                                         "e\xcc\x81\xcc\x81 a\xcc\x8a\xcc\x8a",
                                         "snake_case = ȿ Ѯ ª"));
