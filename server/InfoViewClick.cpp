// A click on a notice: a primary click dismisses it. Click actions are not
// run yet.
#include <Window.h>

#include "InfoView.h"

void InfoView::MouseDown(BPoint /*where*/)
{
	int32 buttons = 0;
	BMessage* current = Window() != NULL ? Window()->CurrentMessage() : NULL;
	if (current == NULL || current->FindInt32("buttons", &buttons) != B_OK)
		buttons = 0;
	if (buttons != B_PRIMARY_MOUSE_BUTTON)
		return;
	SendRemoval();
}
