// Scripting of one notice: its application title ("apptitle"), title and
// text ("content") can be read and set, which lays the notice out again in
// place; its icon ("icon") can be read as an archived bitmap.
#include <cstring>

#include <Bitmap.h>
#include <PropertyInfo.h>

#include "Bellwether.h"
#include "InfoView.h"

using namespace Bellwether;

namespace {

property_info message_prop_list[] = {
        {"content",
         {B_GET_PROPERTY, B_SET_PROPERTY, 0},
         {B_DIRECT_SPECIFIER, 0},
         "get message contents",
         0,
         {},
         {},
         {}},
        {"title",
         {B_GET_PROPERTY, B_SET_PROPERTY, 0},
         {B_DIRECT_SPECIFIER, 0},
         "get message title",
         0,
         {},
         {},
         {}},
        {"apptitle",
         {B_GET_PROPERTY, B_SET_PROPERTY, 0},
         {B_DIRECT_SPECIFIER, 0},
         "get message's app",
         0,
         {},
         {},
         {}},
        {"icon",
         {B_GET_PROPERTY, 0},
         {B_DIRECT_SPECIFIER, 0},
         "get icon as a flattened bitmap",
         0,
         {},
         {},
         {}},
        {NULL, {}, {}, NULL, 0, {}, {}, {}},
};

const char* NullIfEmpty(const BString& text)
{
	return text.IsEmpty() ? NULL : text.String();
}

} // namespace

BHandler* InfoView::ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier,
                                     int32 form, const char* property)
{
	BPropertyInfo info(message_prop_list);
	if (info.FindMatch(message, index, specifier, form, property) >= 0) {
		message->PopSpecifier();
		return this;
	}
	return BView::ResolveSpecifier(message, index, specifier, form, property);
}

status_t InfoView::GetSupportedSuites(BMessage* data)
{
	data->AddString("suites", kMessageSuite);
	BPropertyInfo info(message_prop_list);
	data->AddFlat("messages", &info);
	return BView::GetSupportedSuites(data);
}

void InfoView::HandleScripting(BMessage* message)
{
	BMessage reply(B_REPLY);
	// The first specifier added to the request names the notice's own
	// property (the window's "message" specifier came after it).
	BMessage first;
	const char* property = NULL;
	if (message->FindMessage("specifiers", 0, &first) != B_OK ||
	    first.FindString("property", &property) != B_OK) {
		reply.what = B_MESSAGE_NOT_UNDERSTOOD;
		reply.AddInt32(kErrorField, -1);
		message->SendReply(&reply, static_cast<BHandler*>(NULL), B_INFINITE_TIMEOUT);
		return;
	}

	if (message->what == B_GET_PROPERTY) {
		if (strcmp(property, "content") == 0) {
			reply.AddString("result", fText);
		} else if (strcmp(property, "title") == 0) {
			reply.AddString("result", fTitle);
		} else if (strcmp(property, "apptitle") == 0) {
			reply.AddString("result", fApp);
		} else if (strcmp(property, "icon") == 0 && fBitmap != NULL) {
			// The icon as the notice shows it, archived as a sender puts one
			// in a notification message's "icon".
			BMessage archive;
			if (fBitmap->Archive(&archive) == B_OK)
				reply.AddMessage("result", &archive);
		}
	} else {
		BString app(fApp), title(fTitle), text(fText);
		const char* data = NULL;
		if (message->FindString("data", &data) != B_OK)
			data = "";
		if (strcmp(property, "content") == 0)
			text = data;
		else if (strcmp(property, "apptitle") == 0)
			app = data;
		else if (strcmp(property, "title") == 0)
			title = data;
		SetText(NullIfEmpty(app), NullIfEmpty(title), NullIfEmpty(text), -1.0f);
		Invalidate();
	}
	reply.AddInt32(kErrorField, 0);
	message->SendReply(&reply, static_cast<BHandler*>(NULL), B_INFINITE_TIMEOUT);
}
