// Stacking and placement: the notices in one column under the title strip,
// newest on top, the window sized to the column and put beside the desktop
// panel on the side that faces the screen. Nothing is cached between calls:
// each starts from the notice list, the notices' sizes and the panel's
// current frame and edge.
#include <Deskbar.h>

#include "BorderView.h"
#include "InfoView.h"
#include "InfoWindow.h"

void InfoWindow::ResizeAll()
{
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

	for (auto it = fInfoViews.rbegin(); it != fInfoViews.rend(); ++it) {
		InfoView* view = *it;
		view->MoveTo(border, y);
		float preferredWidth, preferredHeight;
		view->GetPreferredSize(&preferredWidth, &preferredHeight);
		// The advance uses the height the notice has now; when the resize
		// below changes it, the notice re-lays out, posts 'IWrf' and the
		// next pass stacks with the new height.
		y = y + view->Bounds().Height() + 1;
		view->ResizeTo(fBorder->Bounds().Width() - 2 * border, preferredHeight);
		if (!view->IsStacked()) {
			view->SetStacked();
			view->Show();
		}
	}

	ResizeTo(ViewWidth(), border + y - 1);
	PopupAnimation(Bounds().Width(), Bounds().Height());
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
