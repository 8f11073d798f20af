// The pixels of a notice and of the window frame, read from the headless
// display: the close box, the progress bar's frame, fill and label, the
// background, the title strip and the frame lines.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include <Bitmap.h>
#include <Font.h>
#include <InterfaceDefs.h>
#include <Messenger.h>
#include <View.h>
#include <Window.h>

#include "BorderView.h"
#include "InfoView.h"
#include "InfoWindow.h"
#include "ServerHarness.h"

using namespace Bellwether;
using bwtest::Notice;

namespace {

const rgb_color kBlack = {0, 0, 0, 255};
const rgb_color kGrey = {218, 218, 218, 255};
const rgb_color kFill = {136, 255, 136, 255};

float PlainLineHeight()
{
	font_height height;
	be_plain_font->GetHeight(&height);
	return height.ascent + height.descent + height.leading;
}

// The window's pixels, read in the coordinates of one notice.
class NoticePixels {
public:
	NoticePixels(bwtest::ServerHarness& server, int32 index)
	{
		server.Settle();
		server.Locked([&] {
			InfoView* view = server.Window()->InfoViewAt(index);
			fOrigin = view->Frame().LeftTop();
			fBounds = view->Bounds();
		});
		fPixels = server.Pixels();
	}
	// Drawing coordinates land on the nearest pixel (halves round up).
	rgb_color At(float x, float y) const
	{
		return fPixels->PixelAt(static_cast<int32>(std::floor(fOrigin.x + x + 0.5f)),
		                        static_cast<int32>(std::floor(fOrigin.y + y + 0.5f)));
	}
	bool IsDark(float x, float y) const
	{
		rgb_color c = At(x, y);
		return c.red < 128 && c.green < 128 && c.blue < 128;
	}
	BRect Bounds() const { return fBounds; }

private:
	BPoint fOrigin;
	BRect fBounds;
	std::unique_ptr<BBitmap> fPixels;
};

TEST(ServerDrawing, CloseBox)
{
	bwtest::ServerHarness server;
	server.SendToApp(Notice("Close me"));
	NoticePixels pixels(server, 0);
	ASSERT_FLOAT_EQ(pixels.Bounds().Width(), 296.0f);
	// The outline from (283, 2) to (294, 12).
	for (float y = 2; y <= 12; y++) {
		EXPECT_EQ(pixels.At(283, y), kBlack) << y;
		EXPECT_EQ(pixels.At(294, y), kBlack) << y;
	}
	for (float x = 283; x <= 294; x++) {
		EXPECT_EQ(pixels.At(x, 2), kBlack) << x;
		EXPECT_EQ(pixels.At(x, 12), kBlack) << x;
	}
	// Filled grey inside, with a cross of two diagonals around (288.5, 7).
	EXPECT_EQ(pixels.At(284, 3), kGrey);
	EXPECT_EQ(pixels.At(293, 11), kGrey);
	EXPECT_EQ(pixels.At(285, 7), kGrey);
	EXPECT_EQ(pixels.At(289, 7), kBlack);
	EXPECT_EQ(pixels.At(287, 5), kBlack);
	EXPECT_EQ(pixels.At(291, 9), kBlack);
	EXPECT_EQ(pixels.At(287, 9), kBlack);
	EXPECT_EQ(pixels.At(291, 5), kBlack);
	EXPECT_EQ(pixels.At(289, 5), kGrey);
	// Outside the box, the background.
	EXPECT_EQ(pixels.At(282, 7), kGrey);
	EXPECT_EQ(pixels.At(295, 7), kGrey);
	EXPECT_EQ(pixels.At(289, 13), kGrey);
}

struct LabelCase {
	float progress;
	const char* label;
};

TEST(ServerDrawing, ProgressLabelText)
{
	for (LabelCase c : {LabelCase{0.0f, "0 %"},
	                    {0.5f, "50 %"},
	                    {0.999f, "99 %"},
	                    {1.0f, "100 %"},
	                    {1.5f, "150 %"},
	                    {-0.5f, "-50 %"},
	                    {0.29f, "29 %"}})
		EXPECT_STREQ(InfoView::ProgressLabel(c.progress).String(), c.label) << c.progress;
	// Values no progress bar can show still make a label.
	EXPECT_STREQ(InfoView::ProgressLabel(1e30f).String(), "2147483647 %");
	EXPECT_STREQ(InfoView::ProgressLabel(-1e30f).String(), "-2147483648 %");
}

struct BarCase {
	const char* name;
	float progress;
	float fillEnd; // the last filled column; below 3: no fill
};

void PrintTo(const BarCase& c, std::ostream* os)
{
	*os << c.name;
}

class ServerProgressBar : public testing::TestWithParam<BarCase> {};

TEST_P(ServerProgressBar, FrameFillAndLabel)
{
	const BarCase& c = GetParam();
	bwtest::ServerHarness server;
	BMessage notice = Notice("Progress");
	notice.AddInt8(kTypeField, Progress);
	notice.AddFloat(kProgressField, c.progress);
	server.SendToApp(notice);
	NoticePixels pixels(server, 0);
	const float H = pixels.Bounds().Height();
	const float L = PlainLineHeight();
	const float top = H - 6 - L;
	const float bottom = H - 2;

	// The frame from (2, H - 6 - L) to (294, H - 2).
	for (float x : {2.0f, 100.0f, 294.0f}) {
		EXPECT_EQ(pixels.At(x, top), kBlack) << x;
		EXPECT_EQ(pixels.At(x, bottom), kBlack) << x;
	}
	EXPECT_EQ(pixels.At(2, top + 3), kBlack);
	EXPECT_EQ(pixels.At(1, top + 3), kGrey);
	// A fill beyond 1.0 runs over the frame's right side to the view's edge.
	const bool overflows = c.progress > 1.0f;
	EXPECT_EQ(pixels.At(294, top + 3), overflows ? kFill : kBlack);
	EXPECT_EQ(pixels.At(295, top + 3), overflows ? kFill : kGrey);
	EXPECT_EQ(pixels.At(296, top + 3), overflows ? kFill : kGrey);

	// The fill: columns 3 up to the fill's end, one row inside the frame.
	const float row = bottom - 1;
	for (float x : {3.0f, 20.0f, 140.0f, 146.0f, 147.0f, 148.0f, 260.0f, 293.0f}) {
		const rgb_color expected = x <= c.fillEnd ? kFill : kGrey;
		EXPECT_EQ(pixels.At(x, row), expected) << "column " << x;
	}

	// The label is centred on x = 148, as wide as its text.
	const float width = be_plain_font->StringWidth(InfoView::ProgressLabel(c.progress).String());
	float darkLeft = 1000, darkRight = -1;
	for (float y = top + 1; y < bottom; y++) {
		for (float x = 3; x < 294; x++) {
			if (pixels.IsDark(x, y)) {
				darkLeft = std::min(darkLeft, x);
				darkRight = std::max(darkRight, x);
			}
		}
	}
	EXPECT_NEAR(darkLeft, 148 - width / 2, 2.0f);
	EXPECT_NEAR(darkRight, 148 + width / 2, 2.0f);
}

// The fill runs from x = 3 to 293 x progress, rounded to the nearest pixel
// (146.5 ends in column 147); past the view's edge it is cut off.
INSTANTIATE_TEST_SUITE_P(Values, ServerProgressBar,
                         testing::Values(BarCase{"Zero", 0.0f, 0}, BarCase{"Half", 0.5f, 147},
                                         BarCase{"AlmostFull", 0.999f, 293},
                                         BarCase{"Full", 1.0f, 293}, BarCase{"Beyond", 1.5f, 293},
                                         BarCase{"Negative", -0.5f, 0}),
                         [](const testing::TestParamInfo<BarCase>& info) {
	                         return info.param.name;
                         });

TEST(ServerDrawing, NoBarForOtherTypes)
{
	bwtest::ServerHarness server;
	BMessage notice = Notice("Not a bar");
	notice.AddFloat(kProgressField, 0.5f);
	server.SendToApp(notice);
	NoticePixels pixels(server, 0);
	const float H = pixels.Bounds().Height();
	EXPECT_EQ(pixels.At(20, H - 2), kGrey);
	EXPECT_EQ(pixels.At(2, H - 4), kGrey);
}

struct BackgroundCase {
	int8 type;
	rgb_color colour;
};

TEST(ServerDrawing, BackgroundByType)
{
	bwtest::ServerHarness server;
	const BackgroundCase cases[] = {{0, kGrey},
	                                {1, {255, 255, 255, 255}},
	                                {2, {255, 0, 0, 255}},
	                                {3, kGrey},
	                                {9, {255, 255, 255, 255}}};
	for (const BackgroundCase& c : cases) {
		BMessage notice = Notice("Background");
		notice.AddInt8(kTypeField, c.type);
		server.SendToApp(notice);
	}
	for (int32 i = 0; i < 5; i++) {
		NoticePixels pixels(server, i);
		EXPECT_EQ(pixels.At(150, 0), cases[i].colour) << "type " << int(cases[i].type);
		EXPECT_EQ(pixels.At(5, 1), cases[i].colour) << "type " << int(cases[i].type);
	}
}

TEST(ServerDrawing, BorderViewTitleStripAndFrame)
{
	bwtest::ServerHarness server;
	server.SendToApp(Notice("Framed"));
	server.Settle();
	BRect bounds;
	font_height title;
	server.Locked([&] {
		bounds = server.Window()->Bounds();
		BFont bold(be_bold_font);
		bold.SetSize(14.0f);
		bold.GetHeight(&title);
	});
	std::unique_ptr<BBitmap> pixels = server.Pixels();
	const rgb_color base = ui_color(B_PANEL_BACKGROUND_COLOR);
	const rgb_color line = tint_color(base, B_DARKEN_2_TINT);
	const int32 W = static_cast<int32>(bounds.Width());
	const int32 H = static_cast<int32>(bounds.Height());
	const int32 top = static_cast<int32>(std::floor(title.ascent + title.descent + 3 + 0.5f));

	for (int32 y : {top + 1, (top + H) / 2, H - 2}) {
		EXPECT_EQ(pixels->PixelAt(1, y), line) << y;
		EXPECT_EQ(pixels->PixelAt(W - 1, y), line) << y;
		EXPECT_EQ(pixels->PixelAt(0, y), base) << y;
		EXPECT_EQ(pixels->PixelAt(W, y), base) << y;
	}
	for (int32 x : {1, W / 2, W - 1}) {
		EXPECT_EQ(pixels->PixelAt(x, top), line) << x;
		EXPECT_EQ(pixels->PixelAt(x, H - 1), line) << x;
		EXPECT_EQ(pixels->PixelAt(x, H), base) << x;
	}
	// The title: dark letters with a light edge, in the strip above the frame.
	int dark = 0, light = 0;
	for (int32 y = 0; y < top; y++) {
		for (int32 x = 0; x < 100; x++) {
			rgb_color c = pixels->PixelAt(x, y);
			if (c.red < 40)
				dark++;
			if (c.red > 250)
				light++;
		}
	}
	EXPECT_GT(dark, 20);
	EXPECT_GT(light, 10);
	// Right of the title the strip is plain.
	EXPECT_EQ(pixels->PixelAt(W - 10, top / 2), base);
}

// The window as drawn after a change, against the same window with every
// view drawn again: the frame is drawn only where a change of the column's
// height can alter it, which must leave no stale pixel behind.
std::unique_ptr<BBitmap> DrawnAfresh(bwtest::ServerHarness& server)
{
	server.Locked([&] {
		InfoWindow* window = server.Window();
		for (int32 i = 0; i < window->CountInfoViews(); i++)
			window->InfoViewAt(i)->Invalidate();
		window->Border()->Invalidate();
	});
	return server.Pixels();
}

void RemoveAt(bwtest::ServerHarness& server, int32 index)
{
	BMessage removal;
	server.Locked([&] { removal = server.Window()->InfoViewAt(index)->RemovalMessage(); });
	BMessenger(server.Window()).SendMessage(&removal);
	server.Settle();
}

TEST(ServerDrawing, TheFrameAfterEachChangeEqualsAFreshDrawing)
{
	const char* kLong = "a longer text that will need more than one line to be shown in a "
	                    "notice of the usual width, and then a few words more";
	bwtest::ServerHarness server;
	struct Step {
		const char* what;
		std::function<void()> change;
	};
	int serial = 0;
	auto add = [&](const char* text) {
		server.SendToApp(Notice(("Notice " + std::to_string(++serial)).c_str(), text));
		server.Settle();
	};
	const Step steps[] = {
	        {"the first notice", [&] { add("short"); }},
	        {"a taller one on top", [&] { add(kLong); }},
	        {"a shorter one on top", [&] { add("short"); }},
	        {"the middle one gone", [&] { RemoveAt(server, 1); }},
	        {"the column taller than the screen",
	         [&] {
		         for (int i = 0; i < 20; i++)
			         add(i % 2 ? kLong : "short");
	         }},
	        {"one more while cut", [&] { add(kLong); }},
	        {"the newest gone while cut", [&] {
		         RemoveAt(server, server.Window()->CountInfoViews() - 1);
	         }},
	        {"the oldest gone while cut", [&] { RemoveAt(server, 0); }},
	        {"back below the screen's height", [&] {
		         while (server.CountNotices() > 3)
			         RemoveAt(server, 0);
	         }},
	        {"the oldest gone", [&] { RemoveAt(server, 0); }},
	};
	for (const Step& step : steps) {
		step.change();
		std::unique_ptr<BBitmap> drawn = server.Pixels();
		std::unique_ptr<BBitmap> fresh = DrawnAfresh(server);
		ASSERT_TRUE(drawn && fresh);
		ASSERT_EQ(drawn->Bounds(), fresh->Bounds()) << step.what;
		int32 differing = 0, firstRow = -1;
		const int32 width = drawn->Bounds().IntegerWidth() + 1;
		const int32 height = drawn->Bounds().IntegerHeight() + 1;
		for (int32 y = 0; y < height; y++) {
			for (int32 x = 0; x < width; x++) {
				if (drawn->PixelAt(x, y) != fresh->PixelAt(x, y)) {
					differing++;
					if (firstRow < 0)
						firstRow = y;
				}
			}
		}
		EXPECT_EQ(differing, 0) << step.what << ": first differing row " << firstRow;
	}
}

} // namespace

namespace {

// An archived bitmap of one colour, as a sender puts it in "icon".
BMessage SolidIcon(int32 edge, rgb_color colour)
{
	BBitmap bitmap(BRect(0, 0, edge - 1, edge - 1), B_RGBA32);
	uint8* bits = static_cast<uint8*>(bitmap.Bits());
	for (int32 y = 0; y < edge; y++) {
		for (int32 x = 0; x < edge; x++) {
			uint8* pixel = bits + y * bitmap.BytesPerRow() + x * 4;
			pixel[0] = colour.blue;
			pixel[1] = colour.green;
			pixel[2] = colour.red;
			pixel[3] = 255;
		}
	}
	BMessage archive;
	bitmap.Archive(&archive);
	return archive;
}

const rgb_color kBlue = {0, 0, 255, 255};
const rgb_color kRed = {255, 0, 0, 255};

TEST(ServerDrawing, IconBelowTheHeadingWithItsOverlayInTheCorner)
{
	bwtest::ServerHarness server;
	BMessage notice = Notice("With an icon", "and an overlay");
	BMessage icon = SolidIcon(16, kBlue);
	BMessage overlay = SolidIcon(8, kRed);
	notice.AddMessage(kIconField, &icon);
	notice.AddMessage(kOverlayIconField, &overlay);
	server.SendToApp(notice);
	NoticePixels pixels(server, 0);

	float d = 0, H = 0;
	server.Locked([&] {
		InfoView* view = server.Window()->InfoViewAt(0);
		ASSERT_NE(view->Icon(), nullptr);
		ASSERT_NE(view->OverlayIcon(), nullptr);
		EXPECT_FLOAT_EQ(view->OverlayIcon()->Bounds().Width(), 3.0f); // a quarter of 16
		// The text starts beside the icon: x0 = 4 + 15.
		EXPECT_FLOAT_EQ(view->Lines()[view->Lines().size() - 2]->location.x, 21.0f);
		const line_struct* heading = view->Lines().back();
		font_height height;
		heading->font.GetHeight(&height);
		d = heading->location.y + height.descent;
		H = view->Bounds().Height();
	});
	// Title position 0: centred in the space below the heading line.
	const float top = d + 2.0f + (H - d - 4.0f - 15.0f) / 2;
	EXPECT_EQ(pixels.At(2, top), kBlue);
	EXPECT_EQ(pixels.At(17, top + 1), kBlue);
	EXPECT_EQ(pixels.At(1, top + 1), kGrey);
	EXPECT_EQ(pixels.At(18, top + 1), kGrey);
	// The 4-pixel overlay's bottom right corner lies on the icon's.
	EXPECT_EQ(pixels.At(2 + 12, top + 12), kRed);
	EXPECT_EQ(pixels.At(2 + 15, top + 15), kRed);
	EXPECT_EQ(pixels.At(2 + 11, top + 11), kBlue);
}

} // namespace
