// BHandler: an object that receives messages inside a looper. Each handler
// has a process-wide token; messengers name handlers by token, so a message
// for a handler that has been deleted fails cleanly (B_BAD_HANDLER) instead
// of reaching freed memory.
//
// Threads: a handler belongs to at most one looper and its hooks run only in
// that looper's thread, with the looper locked.
#pragma once

#include "Message.h"
#include "String.h"
#include "SupportDefs.h"

class BLooper;

class BHandler {
public:
	explicit BHandler(const char* name = NULL);
	virtual ~BHandler();

	// Default: a message nobody understood goes to the next handler; at the
	// end of the chain a sender that waits gets B_MESSAGE_NOT_UNDERSTOOD.
	// B_GET_SUPPORTED_SUITES is answered from GetSupportedSuites.
	virtual void MessageReceived(BMessage* message);

	BLooper* Looper() const { return fLooper; }

	void SetName(const char* name);
	const char* Name() const;

	virtual void SetNextHandler(BHandler* handler);
	BHandler* NextHandler() const { return fNextHandler; }

	bool LockLooper();
	status_t LockLooperWithTimeout(bigtime_t timeout);
	void UnlockLooper();

	// Scripting. The default claims only requests that address this handler
	// directly for the suites property; anything else gets the standard
	// error reply and NULL is returned.
	virtual BHandler* ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier,
		int32 what, const char* property);
	virtual status_t GetSupportedSuites(BMessage* data);

	// The handler's process-wide token (kit).
	int32 Token() const { return fToken; }

private:
	friend class BLooper;
	void SetLooper(BLooper* looper);

	BString fName;
	BLooper* fLooper = nullptr;
	BHandler* fNextHandler = nullptr;
	int32 fToken;
};

namespace kit {
// The standard error reply for a request that no handler can resolve:
// B_MESSAGE_NOT_UNDERSTOOD with "error" (int32, B_BAD_SCRIPT_SYNTAX-like code)
// and "message" (a text).
void ReplyNotUnderstood(BMessage* request, status_t error, const char* text);
}
