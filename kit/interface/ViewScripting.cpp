// BView's messages and its scripting suite "suite/vnd.Be-view": "Frame"
// and "Hidden" (get, set), "View" (a child by index or name; count).
#include <cstring>

#include "AppDefs.h"
#include "Message.h"
#include "PropertyInfo.h"
#include "View.h"

namespace {

// Answers scripting requests aimed at a view. ResolveSpecifier first picks the handler: a child
// named by a "View" specifier takes the request over with that specifier popped, while a request
// for the view's own property keeps its specifier, because MessageReceived reads the property name
// from it. MessageReceived then reads or changes the view and replies, and GetSupportedSuites
// publishes the table below. A new property needs a table entry, a case in ResolveSpecifier and a
// branch in MessageReceived.
const property_info kViewProperties[] = {
        {"Frame",
         {B_GET_PROPERTY, B_SET_PROPERTY, 0},
         {B_DIRECT_SPECIFIER, 0},
         "The view's frame in its parent's coordinates.",
         0,
         {B_RECT_TYPE},
         {},
         {}},
        {"Hidden",
         {B_GET_PROPERTY, B_SET_PROPERTY, 0},
         {B_DIRECT_SPECIFIER, 0},
         "Whether the view is hidden.",
         0,
         {B_BOOL_TYPE},
         {},
         {}},
        {"View",
         {0},
         {B_INDEX_SPECIFIER, B_REVERSE_INDEX_SPECIFIER, B_NAME_SPECIFIER, 0},
         "A child view.",
         0,
         {},
         {},
         {}},
        {"View",
         {B_COUNT_PROPERTIES, 0},
         {B_DIRECT_SPECIFIER, 0},
         "The number of child views.",
         0,
         {B_INT32_TYPE},
         {},
         {}},
        {},
};

} // namespace

void BView::MessageReceived(BMessage* message)
{
	if (message->what == B_GET_PROPERTY || message->what == B_SET_PROPERTY ||
	    message->what == B_COUNT_PROPERTIES) {
		int32 index = 0;
		BMessage specifier;
		int32 form = 0;
		const char* property = nullptr;
		if (message->GetCurrentSpecifier(&index, &specifier, &form, &property) == B_OK &&
		    property) {
			BMessage reply(B_REPLY);
			bool handled = true;
			if (strcmp(property, "Frame") == 0 && message->what == B_GET_PROPERTY) {
				reply.AddRect("result", fFrame);
			} else if (strcmp(property, "Frame") == 0 && message->what == B_SET_PROPERTY) {
				BRect frame;
				if (message->FindRect("data", &frame) == B_OK) {
					MoveTo(frame.LeftTop());
					ResizeTo(frame.Width(), frame.Height());
				} else {
					// Without a usable "data" nothing is changed and no reply is sent here; the
					// message goes on to BHandler at the end.
					handled = false;
				}
			} else if (strcmp(property, "Hidden") == 0 && message->what == B_GET_PROPERTY) {
				reply.AddBool("result", IsHidden());
			} else if (strcmp(property, "Hidden") == 0 && message->what == B_SET_PROPERTY) {
				bool hide = false;
				if (message->FindBool("data", &hide) == B_OK) {
					// The view's own level is tested, so setting true twice hides once and one
					// later false is enough to undo it.
					if (hide && fHideLevel == 0)
						Hide();
					else if (!hide && fHideLevel > 0)
						Show();
				} else {
					handled = false;
				}
			} else if (strcmp(property, "View") == 0 && message->what == B_COUNT_PROPERTIES) {
				reply.AddInt32("result", CountChildren());
			} else {
				handled = false;
			}
			if (handled) {
				reply.AddInt32("error", B_OK);
				message->SendReply(&reply);
				return;
			}
		}
	}
	BHandler::MessageReceived(message);
}

BHandler* BView::ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier, int32 what,
                                  const char* property)
{
	if (property && strcmp(property, "View") == 0) {
		BView* child = nullptr;
		if (what == B_INDEX_SPECIFIER || what == B_REVERSE_INDEX_SPECIFIER) {
			int32 i = -1;
			specifier->FindInt32("index", &i);
			// Reverse indices count from 1 at the end: with 3 children, 1 becomes 3 - 1 = 2, the
			// last child, and 3 becomes 0, the first.
			if (what == B_REVERSE_INDEX_SPECIFIER)
				i = CountChildren() - i;
			child = ChildAt(i);
		} else if (what == B_NAME_SPECIFIER) {
			const char* name = nullptr;
			if (specifier->FindString("name", &name) == B_OK)
				child = FindView(name);
		} else if (what == B_DIRECT_SPECIFIER && message->what == B_COUNT_PROPERTIES) {
			// The specifier stays in place here, since MessageReceived needs it to recognise the
			// count request.
			return this;
		}
		if (child) {
			// This specifier is used up; popping it lets the child resolve the next one, as in
			// "Frame" of "View" 2.
			message->PopSpecifier();
			return child;
		}
		// The sender gets its error here, so the null returned below means that no handler is left
		// to run.
		kit::ReplyNotUnderstood(message, B_BAD_INDEX, "no such view");
		return nullptr;
	}
	if (property && (strcmp(property, "Frame") == 0 || strcmp(property, "Hidden") == 0))
		return this;
	return BHandler::ResolveSpecifier(message, index, specifier, what, property);
}

status_t BView::GetSupportedSuites(BMessage* data)
{
	if (!data)
		return B_BAD_VALUE;
	data->AddString("suites", "suite/vnd.Be-view");
	BPropertyInfo info(kViewProperties);
	data->AddFlat("messages", &info);
	return BHandler::GetSupportedSuites(data);
}
