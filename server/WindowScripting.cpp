// Scripting of the notification window. For now only the platform's own
// properties; a count request is not understood.
#include "InfoWindow.h"

BHandler* InfoWindow::ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier,
                                       int32 what, const char* property)
{
	return BWindow::ResolveSpecifier(message, index, specifier, what, property);
}

void InfoWindow::CountProperties(BMessage* message)
{
	BMessage reply(B_MESSAGE_NOT_UNDERSTOOD);
	reply.AddInt32("error", -1);
	message->SendReply(&reply, static_cast<BHandler*>(NULL), B_INFINITE_TIMEOUT);
}
