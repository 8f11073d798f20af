// Scripting of one notice. For now the view claims no property of its own.
#include "InfoView.h"

BHandler* InfoView::ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier,
                                     int32 form, const char* property)
{
	return BView::ResolveSpecifier(message, index, specifier, form, property);
}

status_t InfoView::GetSupportedSuites(BMessage* data)
{
	return BView::GetSupportedSuites(data);
}

void InfoView::HandleScripting(BMessage* message)
{
	BView::MessageReceived(message);
}
