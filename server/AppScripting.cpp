// Scripting of the application. For now only the platform's own properties.
#include "InfoApp.h"

BHandler* InfoApp::ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier, int32 what,
                                    const char* property)
{
	return BApplication::ResolveSpecifier(message, index, specifier, what, property);
}

status_t InfoApp::GetSupportedSuites(BMessage* data)
{
	return BApplication::GetSupportedSuites(data);
}
