// Scripting of the notification window: the property "message" counts the
// notices, creates one, or leads a get or set to the notice at an index
// (0 the earliest shown). Each step prints a trace line.
#include <cstdio>
#include <cstring>

#include "Bellwether.h"
#include "InfoView.h"
#include "InfoWindow.h"

using namespace Bellwether;

BHandler* InfoWindow::ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier,
                                       int32 what, const char* property)
{
	printf("Looking for property %s\n", property != NULL ? property : "");
	if (property != NULL && strcmp(property, kMessageProperty) == 0) {
		printf("Matching specifier..\n");
		// Only the command decides, not the specifier's form.
		switch (message->what) {
			case B_CREATE_PROPERTY:
				printf("Create\n");
				fflush(stdout);
				message->PopSpecifier();
				return this;
			case B_COUNT_PROPERTIES:
				fflush(stdout);
				message->PopSpecifier();
				return this;
			case B_GET_PROPERTY:
			case B_SET_PROPERTY: {
				int32 notice;
				if (specifier == NULL || specifier->FindInt32("index", &notice) != B_OK)
					notice = -1;
				if (notice < 0 || notice >= CountInfoViews()) {
					printf("Index out of range: %ld\n", static_cast<long>(notice));
					fflush(stdout);
					message->PrintToStream();
					fflush(stdout);
					break;
				}
				printf("Found message\n");
				fflush(stdout);
				message->PopSpecifier();
				return fInfoViews[notice];
			}
			default:
				printf("Specifier not supported\n");
				fflush(stdout);
				message->PrintToStream();
				fflush(stdout);
				break;
		}
	}
	fflush(stdout);
	return BWindow::ResolveSpecifier(message, index, specifier, what, property);
}

void InfoWindow::CountProperties(BMessage* message)
{
	BMessage reply(B_REPLY);
	// The first specifier, not the current one: for a count that came
	// through the "Window" property it is still the "message" specifier.
	BMessage first;
	const char* property = NULL;
	if (message->FindMessage("specifiers", 0, &first) == B_OK &&
	    first.FindString("property", &property) == B_OK &&
	    strcmp(property, kMessageProperty) == 0) {
		reply.AddInt32("result", CountInfoViews());
	} else {
		reply.what = B_MESSAGE_NOT_UNDERSTOOD;
		reply.AddInt32(kErrorField, -1);
	}
	message->SendReply(&reply, static_cast<BHandler*>(NULL), B_INFINITE_TIMEOUT);
}
