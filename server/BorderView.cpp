// The window frame: background, the embossed title "Bellwether" at the top
// and a one-pixel frame line around the notices. With bounds (0, 0)-(W, H)
// and the title font's ascent a and descent d, the frame runs at x = 1,
// x = W - 1, y = a + d + 3 and y = H - 1, and the notices start at
// y = a + d + 5 (the preferred height minus the border size).
#include "BorderView.h"

#include <InterfaceDefs.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kTitleSize = 14.0f;

void SetTitleFont(BView* view, font_height* height)
{
	view->SetFont(be_bold_font, B_FONT_ALL);
	view->SetFontSize(kTitleSize);
	BFont font;
	view->GetFont(&font);
	font.GetHeight(height);
}

} // namespace

void BorderView::PrepareTitleFont() const
{
	BFont font(be_bold_font);
	font.SetSize(kTitleSize);
	font.Prepare_(fTitle.String());
}

BorderView::BorderView(BRect frame, const char* title)
    : BView(frame, "borderView", B_FOLLOW_ALL, B_WILL_DRAW | B_FRAME_EVENTS),
      fTitle(title),
      fDrawnSize(frame.Width(), frame.Height())
{
	// Draw paints every pixel, so nothing is erased before it.
	SetViewColor(B_TRANSPARENT_COLOR);
}

BorderView::~BorderView()
{
}

void BorderView::Draw(BRect update)
{
	const rgb_color base = ui_color(B_PANEL_BACKGROUND_COLOR);
	const rgb_color highlight = tint_color(base, B_LIGHTEN_MAX_TINT);
	const rgb_color titleColor = tint_color(base, B_DARKEN_MAX_TINT);

	SetDrawingMode(B_OP_COPY);
	SetHighColor(base);
	FillRect(update, B_SOLID_HIGH);

	SetLowColor(base);
	SetDrawingMode(B_OP_ALPHA);
	font_height height;
	SetTitleFont(this, &height);

	// A light copy one pixel up and left gives the dark title a lit edge.
	SetHighColor(highlight);
	DrawString(fTitle.String(), BPoint(2.0f, height.ascent));
	SetHighColor(titleColor);
	DrawString(fTitle.String(), BPoint(3.0f, height.ascent + 1.0f));

	SetHighColor(tint_color(base, B_DARKEN_2_TINT));
	BRect frame = Bounds();
	frame.InsetBy(2.0f, 2.0f);
	frame.top += height.ascent + height.descent + 2.0f;
	frame.InsetBy(-1.0f, -1.0f);
	StrokeRect(frame, B_SOLID_HIGH);
}

void BorderView::FrameResized(float width, float height)
{
	// What Draw paints depends on the size only through the frame line's
	// right and bottom edges. A new height (the column grew or shrank by a
	// notice) changes the rows from the old or new bottom line down, and
	// nothing above them: only those are drawn again, so that a column
	// taller than the screen, whose bottom lies out of sight, costs no
	// drawing at all. Any other change draws the whole view.
	const BPoint before = fDrawnSize;
	fDrawnSize = BPoint(width, height);
	if (width != before.x) {
		Invalidate();
		return;
	}
	// A pixel of margin on each side for edges that round either way.
	const float top = std::floor(std::min(height, before.y)) - 2.0f;
	Invalidate(BRect(0.0f, top, width, std::max(height, before.y) + 1.0f));
}

void BorderView::GetPreferredSize(float* width, float* height)
{
	font_height fontHeight;
	SetTitleFont(this, &fontHeight);
	if (width != NULL)
		*width = StringWidth(fTitle.String()) + 4.0f;
	if (height != NULL)
		*height = fontHeight.ascent + fontHeight.descent + 4.0f + 3.0f;
}
