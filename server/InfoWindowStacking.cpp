// Stacking and placement: the notices in one column under the title strip,
// newest on top, the window sized to the column and put beside the desktop
// panel on the side that faces the screen. Nothing is cached between calls:
// each starts from the notice list, the notices' sizes and the panel's
// current frame, edge and work area.
//
// A column taller than the room beside the panel is cut: the window keeps
// its place against the panel and shows the top of the column (the newest
// notices); the oldest end is what lies beyond the window's edge. The
// border view keeps the column's full height, so every pixel that shows is
// the one the uncut window would show there.
#include <Deskbar.h>

#include "BorderView.h"
#include "InfoView.h"
#include "InfoWindow.h"

namespace {

// The greatest window height (bounds: rows - 1) that stays inside
// `workArea` when the window is placed beside a panel of `frame` at
// `location`; the edge against the panel is where the placement puts it.
float RoomBeside(BRect frame, deskbar_location location, BRect workArea)
{
	switch (location) {
		case B_DESKBAR_TOP:
			return workArea.bottom - frame.bottom;
		case B_DESKBAR_BOTTOM:
			return frame.top - workArea.top;
		case B_DESKBAR_LEFT_BOTTOM:
		case B_DESKBAR_RIGHT_BOTTOM:
			return frame.bottom - workArea.top;
		case B_DESKBAR_LEFT_TOP:
		case B_DESKBAR_RIGHT_TOP:
		default:
			return workArea.bottom - frame.top;
	}
}

// How many notices ahead the re-stack fetches.
constexpr size_t kPrefetchAhead = 8;

// Asks the processor to fetch what the re-stack reads of `view`: the first
// 128 bytes (the handler's words, then BView's frame, flags and links,
// which it keeps first) and the notice's own first members, which follow
// the BView part (the window, the type, the preferred height).
void PrefetchNotice(const InfoView* view)
{
	const char* bytes = reinterpret_cast<const char*>(view);
	__builtin_prefetch(bytes);
	__builtin_prefetch(bytes + 64);
	__builtin_prefetch(bytes + 127);
	__builtin_prefetch(bytes + sizeof(BView));
	__builtin_prefetch(bytes + sizeof(BView) + 15);
}

} // namespace

void InfoWindow::ResizeAll()
{
	// This pass covers every re-stack asked for until now.
	fRestackDue = false;
	if (fInfoViews.empty()) {
		// Hidden, the window keeps its size and position.
		if (!IsHidden())
			Hide();
		return;
	}

	const float border = fBorder->BorderSize();
	float titleWidth, titleHeight;
	fBorder->GetPreferredSize(&titleWidth, &titleHeight);
	float y = titleHeight - border;

	const size_t count = fInfoViews.size();
	for (size_t i = count; i-- > 0;) {
		// With thousands shown the walk waits on memory, not on work: the
		// notices a few steps ahead are fetched while this one is stacked.
		if (i >= kPrefetchAhead)
			PrefetchNotice(fInfoViews[i - kPrefetchAhead]);
		InfoView* view = fInfoViews[i];
		view->MoveTo(border, y);
		SizeNotice(view, NoticeWidth());
		// The advance uses the height the notice has now, after the resize:
		// the notices below need not move again in the next pass.
		y = y + view->Bounds().Height() + 1;
	}

	const float columnHeight = border + y - 1;
	float height = columnHeight;
	BDeskbar deskbar;
	const float room = RoomBeside(deskbar.Frame(), deskbar.Location(NULL), deskbar.WorkArea());
	// A room too small for the title strip is no room a window can use
	// (a panel reported beside its own monitor): then nothing is cut.
	if (room >= titleHeight && columnHeight > room)
		height = room;
	ResizeTo(ViewWidth(), height);
	// The border view follows the window's size; a cut window leaves it at
	// the column's height, clipped by the window.
	if (fBorder->Bounds().Height() != columnHeight)
		fBorder->ResizeTo(fBorder->Bounds().Width(), columnHeight);
	PopupAnimation(Bounds().Width(), Bounds().Height());
}

float InfoWindow::NoticeWidth() const
{
	return fBorder->Bounds().Width() - 2 * fBorder->BorderSize();
}

void InfoWindow::SizeNotice(InfoView* view, float width)
{
	// A resize that changes the width lays the notice out again, which may
	// change the height it wants: it gets that height at once (the second
	// resize keeps the width, so the lines stay). Only a notice that still
	// wants another height after that leaves a re-stack owed.
	fSizingNotice = true;
	fNoticeAskedRestack = false;
	float preferredWidth, preferredHeight;
	view->GetPreferredSize(&preferredWidth, &preferredHeight);
	view->ResizeTo(width, preferredHeight);
	if (fNoticeAskedRestack) {
		view->GetPreferredSize(&preferredWidth, &preferredHeight);
		view->ResizeTo(width, preferredHeight);
	}
	fSizingNotice = false;
	if (fNoticeAskedRestack) {
		view->GetPreferredSize(&preferredWidth, &preferredHeight);
		if (preferredHeight != view->Bounds().Height())
			RequestRestack();
	}
	fNoticeAskedRestack = false;
}

void InfoWindow::PopupAnimation(float width, float height)
{
	BDeskbar deskbar;
	const BRect frame = deskbar.Frame();
	const float gap = 0.0f;
	float x, y;
	switch (deskbar.Location(NULL)) {
		case B_DESKBAR_TOP:
			x = frame.right - width - gap;
			y = frame.bottom + gap;
			break;
		case B_DESKBAR_BOTTOM:
			x = frame.right - width - gap;
			y = frame.top - height - gap;
			break;
		case B_DESKBAR_LEFT_TOP:
			x = frame.right + gap;
			y = frame.top + gap;
			break;
		case B_DESKBAR_LEFT_BOTTOM:
			x = frame.right + gap;
			y = frame.bottom - height - gap;
			break;
		case B_DESKBAR_RIGHT_BOTTOM:
			x = frame.left - width - gap;
			y = frame.bottom - height - gap;
			break;
		case B_DESKBAR_RIGHT_TOP:
		default:
			// The panel's usual place, and the choice for any edge it may
			// report beyond the six.
			x = frame.left - width - gap;
			y = frame.top + gap;
			break;
	}
	MoveTo(x, y);
	if (IsHidden() && !fInfoViews.empty())
		Show();
}
