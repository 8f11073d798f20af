// A notice's icon from its message. For now no icon is extracted: the
// notice is laid out and drawn without one.
#include "InfoView.h"

BBitmap* InfoView::ExtractIcon(const char* /*prefix*/, BMessage* /*message*/, int16 /*size*/)
{
	return NULL;
}
