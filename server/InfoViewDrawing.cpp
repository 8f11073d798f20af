// Painting one notice: the progress bar of a progress notice, the icon and
// its overlay, the laid-out lines and the close box. The background is the
// view colour, filled by the platform before Draw. Draw computes nothing
// about the text; the lines come from the layout.
#include <cmath>
#include <cstdio>

#include <Bitmap.h>
#include <Font.h>

#include "InfoView.h"
#include "InfoWindow.h"

using namespace Bellwether;

namespace {

const rgb_color kBlack = {0, 0, 0, 255};
const rgb_color kProgressFill = {136, 255, 136, 255};
const rgb_color kCloseFill = {218, 218, 218, 255};

float PlainLineHeight()
{
	font_height height;
	be_plain_font->GetHeight(&height);
	return height.ascent + height.descent + height.leading;
}

} // namespace

BString InfoView::ProgressLabel(float progress)
{
	// The progress times 100 (in float, as the value is kept) with the
	// fraction dropped. A progress from outside may be anything a float
	// holds; the conversion stays within int32 so that no value is undefined.
	const float percent = progress * 100.0f;
	int32 whole;
	if (std::isnan(percent))
		whole = 0;
	else if (percent >= 2147483648.0f)
		whole = INT32_MAX;
	else if (percent <= -2147483648.0f)
		whole = INT32_MIN;
	else
		whole = static_cast<int32>(percent);
	char label[32];
	snprintf(label, sizeof(label), "%ld %%", static_cast<long>(whole));
	return BString(label);
}

void InfoView::Draw(BRect /*update*/)
{
	const BRect bounds = Bounds();
	const float lineHeight = PlainLineHeight();

	if (fType == Progress)
		DrawProgress(bounds, lineHeight);

	SetDrawingMode(B_OP_ALPHA);
	DrawIcons(bounds, lineHeight);

	for (const line_struct* line : fLines) {
		SetFont(&line->font, B_FONT_ALL);
		DrawString(line->text.String(), line->text.Length(), line->location);
	}

	DrawCloseBox(bounds);
	Sync();
}

void InfoView::DrawProgress(BRect bounds, float lineHeight)
{
	PushState();

	BRect frame = bounds.InsetByCopy(kEdgePadding, kEdgePadding);
	frame.top = frame.bottom - 4.0f - lineHeight;
	StrokeRect(frame, B_SOLID_HIGH);

	BRect fill = frame.InsetByCopy(1.0f, 1.0f);
	fill.right = fill.right * fProgress;
	// Not a number paints nothing; a fill past the edge is cut by the view.
	if (!std::isnan(fill.right) && fill.right >= fill.left) {
		fill.right = std::fmin(fill.right, 1.0e6f);
		SetHighColor(kProgressFill);
		FillRect(fill, B_SOLID_HIGH);
	}
	SetHighColor(kBlack);

	const BString label = ProgressLabel(fProgress);
	const float labelWidth = be_plain_font->StringWidth(label.String());
	const float x = (frame.IntegerWidth() / 2) + frame.left - labelWidth / 2;
	const float y = frame.top + lineHeight;
	SetLowColor(B_TRANSPARENT_COLOR);
	SetDrawingMode(B_OP_ALPHA);
	SetFont(be_plain_font);
	DrawString(label.String(), BPoint(x, y));

	PopState();
}

void InfoView::DrawIcons(BRect bounds, float lineHeight)
{
	BPoint iconAt(2.0f, 0.0f);
	if (fBitmap != NULL) {
		const float iconHeight = fBitmap->Bounds().Height();
		const float height = bounds.Height();
		float y;
		if (fParent->Layout() == 0 && !fLines.empty()) {
			// Centred in the space below the heading line (the list's last).
			const line_struct* heading = fLines.back();
			font_height headingHeight;
			heading->font.GetHeight(&headingHeight);
			const float d = heading->location.y + headingHeight.descent;
			y = d + 2.0f + (height - d - 4.0f - iconHeight) / 2;
		} else {
			y = (height - iconHeight) / 2;
		}
		if (fType == Progress)
			y -= (6.0f + lineHeight) / 2;
		iconAt.y = y;
		DrawBitmapAsync(fBitmap, iconAt);
	}
	if (fOverlayBitmap != NULL) {
		const BRect overlay = fOverlayBitmap->Bounds();
		BPoint at;
		if (fBitmap != NULL) {
			const BRect icon = fBitmap->Bounds();
			at = BPoint(iconAt.x + icon.Width() - overlay.Width(),
			            iconAt.y + icon.Height() - overlay.Height());
		} else {
			at = BPoint(overlay.Width(), overlay.Height());
		}
		DrawBitmapAsync(fOverlayBitmap, at);
	}
}

void InfoView::DrawCloseBox(BRect bounds)
{
	BRect box = bounds.InsetByCopy(kEdgePadding, kEdgePadding);
	box.left = box.right - kCloseWidth;
	box.bottom = box.top + kCloseWidth;
	box.left -= 1.0f;
	SetHighColor(kCloseFill);
	FillRect(box, B_SOLID_HIGH);
	SetHighColor(kBlack);
	StrokeRect(box, B_SOLID_HIGH);

	const float hh = (box.bottom - box.top) / 2;
	const float hw = (box.right - box.left) / 2;
	const BRect cross(box.left + hw - 2.0f, box.top + hh - 2.0f, box.left + hw + 2.0f,
	                  box.top + hh + 2.0f);
	StrokeLine(cross.LeftTop(), cross.RightBottom(), B_SOLID_HIGH);
	StrokeLine(cross.LeftBottom(), cross.RightTop(), B_SOLID_HIGH);
}
