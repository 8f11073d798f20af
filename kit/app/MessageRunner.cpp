/*
 * Keeps a timer token and forwards each call to the process-wide RunnerTimer with it. The
 * constructors end in RunnerTimer::Add, whose result is either a token from zero up or a negative
 * error, and that one number decides whether the later calls reach the timer.
 */
#include "MessageRunner.h"

#include "RunnerTimer.h"

BMessageRunner::BMessageRunner(BMessenger target, const BMessage* message, bigtime_t interval,
                               int32 count)
    : BMessageRunner(target, message, interval, count, BMessenger())
{
}

BMessageRunner::BMessageRunner(BMessenger target, const BMessage& message, bigtime_t interval,
                               int32 count)
    : BMessageRunner(target, &message, interval, count, BMessenger())
{
}

// A null message never reaches the timer: B_BAD_VALUE becomes the token, and InitCheck then
// reports it.
BMessageRunner::BMessageRunner(BMessenger target, const BMessage* message, bigtime_t interval,
                               int32 count, BMessenger replyTo)
    : fToken(message ? kit::RunnerTimer::Add(target, *message, interval, count, replyTo)
                     : B_BAD_VALUE)
{
}

BMessageRunner::BMessageRunner(BMessenger target, const BMessage& message, bigtime_t interval,
                               int32 count, bigtime_t since)
    : fToken(kit::RunnerTimer::Add(target, message, interval, count, BMessenger(),
                                   since < 0 ? 0 : since))
{
}

BMessageRunner::~BMessageRunner()
{
	// A negative token is an error code, so there is no timer entry to remove.
	if (fToken >= 0)
		kit::RunnerTimer::Remove(fToken);
}

status_t BMessageRunner::SetInterval(bigtime_t interval)
{
	// After a failed construction this returns the constructor's error.
	return fToken >= 0 ? kit::RunnerTimer::SetInterval(fToken, interval) : fToken;
}

status_t BMessageRunner::SetCount(int32 count)
{
	return fToken >= 0 ? kit::RunnerTimer::SetCount(fToken, count) : fToken;
}

status_t BMessageRunner::GetInfo(bigtime_t* interval, int32* count) const
{
	return fToken >= 0 ? kit::RunnerTimer::GetInfo(fToken, interval, count) : fToken;
}
