// Scripting of the application: it publishes the property "message" in its
// suite and passes every request for it on to the notification window,
// which counts, creates and finds the notices. Other properties are the
// platform's (among them "Window", which also leads to the window). What
// goes to the window goes through the forwarder, in order with the notices.
#include <cstdio>
#include <cstring>

#include <Messenger.h>
#include <PropertyInfo.h>

#include "Bellwether.h"
#include "InfoApp.h"
#include "InfoWindow.h"

using namespace Bellwether;

namespace {

property_info main_prop_list[] = {
        {"message", {B_GET_PROPERTY, 0}, {B_INDEX_SPECIFIER, 0}, "get a message", 0, {}, {}, {}},
        {"message",
         {B_COUNT_PROPERTIES, 0},
         {B_DIRECT_SPECIFIER, 0},
         "count messages",
         0,
         {},
         {},
         {}},
        {"message",
         {B_CREATE_PROPERTY, 0},
         {B_DIRECT_SPECIFIER, 0},
         "create a message",
         0,
         {},
         {},
         {}},
        {"message", {B_SET_PROPERTY, 0}, {B_INDEX_SPECIFIER, 0}, "modify a message", 0, {}, {}, {}},
        {NULL, {}, {}, NULL, 0, {}, {}, {}},
};

} // namespace

BHandler* InfoApp::ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier, int32 what,
                                    const char* property)
{
	printf("app: looking for property %s\n", property != NULL ? property : "");
	fflush(stdout);
	if (property != NULL && strcmp(property, kMessageProperty) == 0) {
		// Passed on unchanged, its specifier still current, for the window
		// to resolve, behind the notices that came before it. The message
		// keeps the requester's return address, so the window's answer
		// reaches the program that asked.
		fForwarder.Forward(message);
		return NULL;
	}
	BHandler* target = BApplication::ResolveSpecifier(message, index, specifier, what, property);
	if (target != NULL && target == fWindow) {
		// "Window" led to the notification window: the request goes behind
		// the notices that came before it too, not past them.
		fForwarder.Forward(message);
		return NULL;
	}
	return target;
}

status_t InfoApp::GetSupportedSuites(BMessage* data)
{
	data->AddString("suites", kAppSuite);
	BPropertyInfo info(main_prop_list);
	data->AddFlat("messages", &info);
	return BApplication::GetSupportedSuites(data);
}
