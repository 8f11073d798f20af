/*
 * Gives an object a process-wide token and a place in a looper's handler chain, and answers the
 * basic scripting requests. The token is registered at construction and tied to a port whenever
 * SetLooper changes the looper, which is how senders and loopers check where a handler lives.
 * Messages a handler does not answer travel along fNextHandler. ResolveSpecifier claims a
 * scripting request first, and MessageReceived then answers it.
 */
#include "Handler.h"

#include <cstring>

#include "Looper.h"
#include "Messenger.h"
#include "Port.h"
#include "PropertyInfo.h"
#include "Registry.h"

namespace {

// The scripting properties every handler has.
const property_info kHandlerProperties[] = {{"Suites",
                                             {B_GET_PROPERTY},
                                             {B_DIRECT_SPECIFIER},
                                             "Returns the suites this handler supports.",
                                             0,
                                             {},
                                             {},
                                             {}},
                                            {"Messenger",
                                             {B_GET_PROPERTY},
                                             {B_DIRECT_SPECIFIER},
                                             "Returns a messenger to this handler.",
                                             0,
                                             {B_MESSENGER_TYPE},
                                             {},
                                             {}},
                                            {"InternalName",
                                             {B_GET_PROPERTY},
                                             {B_DIRECT_SPECIFIER},
                                             "Returns the handler's name.",
                                             0,
                                             {B_STRING_TYPE},
                                             {},
                                             {}},
                                            {}};

} // namespace

BHandler::BHandler(const char* name)
    : fName(name ? name : ""), fToken(kit::HandlerRegistry::Add(this))
{
}

BHandler::~BHandler()
{
	// RemoveHandler still uses the token through SetLooper, so it must run before the token is
	// removed. A looper is its own handler and has already detached itself in its destructor.
	if (fLooper && fLooper != this)
		fLooper->RemoveHandler(this);
	kit::HandlerRegistry::Remove(fToken);
}

void BHandler::SetName(const char* name)
{
	fName.SetTo(name ? name : "");
}

const char* BHandler::Name() const
{
	return fName.String();
}

void BHandler::SetNextHandler(BHandler* handler)
{
	fNextHandler = handler;
}

void BHandler::SetLooper(BLooper* looper)
{
	fLooper = looper;
	// SendTo and the looper's TargetOf check a token against a port token. This entry must
	// therefore follow every change of fLooper; -1 means no port.
	kit::HandlerRegistry::SetPort(fToken, looper ? looper->Port()->Token() : -1);
}

bool BHandler::LockLooper()
{
	BLooper* looper = fLooper;
	if (!looper || !looper->Lock())
		return false;
	// The handler may have moved to another looper while this thread waited for the lock. Holding
	// the old looper's lock would then protect nothing, so it is given back.
	if (fLooper != looper) {
		looper->Unlock();
		return false;
	}
	return true;
}

status_t BHandler::LockLooperWithTimeout(bigtime_t timeout)
{
	BLooper* looper = fLooper;
	if (!looper)
		return B_BAD_VALUE;
	status_t status = looper->LockWithTimeout(timeout);
	// Callers can tell the failures apart: B_BAD_VALUE for no looper, the looper's own status for
	// a time-out, B_MISMATCHED_VALUES for a handler that moved meanwhile.
	if (status == B_OK && fLooper != looper) {
		looper->Unlock();
		return B_MISMATCHED_VALUES;
	}
	return status;
}

void BHandler::UnlockLooper()
{
	if (fLooper)
		fLooper->Unlock();
}

void BHandler::MessageReceived(BMessage* message)
{
	if (message->what == B_GET_SUPPORTED_SUITES) {
		BMessage reply(B_REPLY);
		// A virtual call, so a derived class's suites are in the reply too.
		status_t status = GetSupportedSuites(&reply);
		reply.AddInt32("error", status);
		message->SendReply(&reply);
		return;
	}
	if (message->what == B_GET_PROPERTY) {
		int32 index;
		int32 form;
		const char* property = NULL;
		if (message->GetCurrentSpecifier(&index, NULL, &form, &property) == B_OK && property &&
		    form == B_DIRECT_SPECIFIER) {
			BMessage reply(B_REPLY);
			bool known = true;
			if (strcmp(property, "Suites") == 0)
				GetSupportedSuites(&reply);
			else if (strcmp(property, "Messenger") == 0)
				reply.AddMessenger("result", BMessenger(this));
			else if (strcmp(property, "InternalName") == 0)
				reply.AddString("result", Name());
			else
				known = false;
			// An unknown property is not an error here: it falls through to the next handler like
			// any other message.
			if (known) {
				reply.AddInt32("error", B_OK);
				message->SendReply(&reply);
				return;
			}
		}
	}
	if (fNextHandler) {
		fNextHandler->MessageReceived(message);
		return;
	}
	// Only the last handler of the chain gets here. A sender that does not wait gets no reply.
	if (message->IsSourceWaiting()) {
		BMessage reply(B_MESSAGE_NOT_UNDERSTOOD);
		message->SendReply(&reply);
	}
}

BHandler* BHandler::ResolveSpecifier(BMessage* message, int32 /*index*/, BMessage* /*specifier*/,
                                     int32 what, const char* property)
{
	BPropertyInfo properties(kHandlerProperties);
	if (property && properties.FindMatch(message, 0, NULL, what, property) >= 0)
		return this;
	// The reply goes out before NULL is returned, so the looper can simply drop the request.
	kit::ReplyNotUnderstood(message, B_BAD_SCRIPT_SYNTAX, "Didn't understand the specifier(s)");
	return NULL;
}

status_t BHandler::GetSupportedSuites(BMessage* data)
{
	if (!data)
		return B_BAD_VALUE;
	status_t status = data->AddString("suites", "suite/vnd.kit-handler");
	if (status != B_OK)
		return status;
	BPropertyInfo properties(kHandlerProperties);
	// BLooper adds its own entries and then calls this, so in a looper's reply the handler's suite
	// and property table come second.
	return data->AddFlat("messages", &properties);
}

namespace kit {

void ReplyNotUnderstood(BMessage* request, status_t error, const char* text)
{
	if (!request)
		return;
	BMessage reply(B_MESSAGE_NOT_UNDERSTOOD);
	reply.AddInt32("error", error);
	reply.AddString("message", text ? text : "");
	request->SendReply(&reply);
}

} // namespace kit
