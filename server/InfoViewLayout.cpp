// A notice's text layout with the real fonts, its preferred size and its
// re-layout on every change of width. The line-breaking itself is
// TextLayout; this file feeds it be_plain_font and be_bold_font and turns
// its lines into the notice's line_structs.
#include <Font.h>

#include "FontMetrics.h"
#include "InfoView.h"
#include "InfoWindow.h"
#include "NoticeText.h"
#include "TextLayout.h"

using namespace Bellwether;

void InfoView::SetText(const char* app, const char* title, const char* text, float width)
{
	if (width < 0)
		width = Bounds().Width();
	DeleteLines();
	// Copied before they are stored: the callers may pass our own strings.
	// Cut to what a notice keeps, so that no sender can make one notice
	// cost the server more than that (NoticeText.h).
	BString newApp = CutText(app, kMaxAppBytes);
	BString newTitle = CutText(title, kMaxTitleBytes);
	BString newText = CutBody(text);
	fApp = newApp;
	fTitle = newTitle;
	fText = newText;

	LayoutInput input;
	input.app = fApp.String();
	input.title = fTitle.String();
	input.text = fText.String();
	input.width = width;
	input.hasIcon = fBitmap != NULL;
	if (fBitmap != NULL) {
		input.iconRight = fBitmap->Bounds().right;
		input.iconHeight = fBitmap->Bounds().Height();
	}
	input.titlePosition = fParent->Layout();
	LayoutResult result = LayOutText(input, SystemFontMetrics());

	// The list holds the lines in reverse order of making: the last body line
	// first, the heading line last.
	fLines.reserve(result.lines.size());
	for (auto it = result.lines.rbegin(); it != result.lines.rend(); ++it) {
		line_struct* line = new line_struct;
		line->font = it->heading ? *be_bold_font : *be_plain_font;
		line->text = it->text;
		line->location = it->location;
		fLines.push_back(line);
	}
	fHeight = result.height;
	fPreferredHeight = fHeight;
	if (fType == Progress) {
		// Room for the progress bar: one plain line and its margins.
		font_height plain;
		be_plain_font->GetHeight(&plain);
		fPreferredHeight += plain.ascent + plain.descent + plain.leading + 12.0f;
	}
	fLaidOutWidth = width;
	fLaidOutLayout = input.titlePosition;

	RequestRestack();
}

void InfoView::RequestRestack()
{
	// Before the view has a parent the request reaches nobody. The window
	// decides when the re-stack is made.
	if (Parent() == NULL)
		return;
	fParent->RequestRestack();
}

void InfoView::FrameResized(float width, float /*height*/)
{
	// Only the height changed (the re-stack gave the notice the height its
	// lines need): the same texts at the same width make the same lines.
	if (width == fLaidOutWidth && fParent->Layout() == fLaidOutLayout)
		return;
	SetText(fApp.IsEmpty() ? NULL : fApp.String(), fTitle.IsEmpty() ? NULL : fTitle.String(),
	        fText.IsEmpty() ? NULL : fText.String(), width);
}

void InfoView::GetPreferredSize(float* width, float* height)
{
	if (width != NULL)
		*width = fParent->ViewWidth();
	if (height != NULL)
		*height = fPreferredHeight;
}
