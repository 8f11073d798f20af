// BMessageRunner: sends a copy of a message to a target after each interval,
// `count` times (-1: without end). Deleting the runner stops it: no message
// is sent after the destructor returns. One timer thread serves every
// runner of the process; time comes from the kit's clock (Clock.h).
#pragma once

#include "Message.h"
#include "Messenger.h"
#include "SupportDefs.h"

class BMessageRunner {
public:
	BMessageRunner(BMessenger target, const BMessage* message, bigtime_t interval,
		int32 count = -1);
	BMessageRunner(BMessenger target, const BMessage& message, bigtime_t interval,
		int32 count = -1);
	BMessageRunner(BMessenger target, const BMessage* message, bigtime_t interval, int32 count,
		BMessenger replyTo);
	// The first interval counts from `since`, a time on the kit's clock
	// (system_time()) that has passed, instead of from now: a notice's
	// time-out runs from when it was taken, not from when its view was
	// made. A runner already due posts before the constructor returns.
	BMessageRunner(BMessenger target, const BMessage& message, bigtime_t interval, int32 count,
		bigtime_t since);
	~BMessageRunner();
	BMessageRunner(const BMessageRunner&) = delete;
	BMessageRunner& operator=(const BMessageRunner&) = delete;

	status_t InitCheck() const { return fToken >= 0 ? B_OK : fToken; }
	status_t SetInterval(bigtime_t interval);
	status_t SetCount(int32 count);
	status_t GetInfo(bigtime_t* interval, int32* count) const;

private:
	int32 fToken;  // the timer thread's id for this runner, or an error
};
