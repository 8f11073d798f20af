// The file name a received e-mail is stored under in its chain's folder:
// the thread subject, one space, the fourteen-digit local time of its
// "Date", one space, the sender's name. The mail daemon stores under this
// name and the Bellwether filter's notice points at it, so both call this
// one function.
//
// MailArrivalTime pins "now" for the calling thread while a message goes
// through a chain: a message whose date cannot be read is stamped with the
// time it arrived, the same second for the daemon and for every filter,
// rather than with whatever second each of them happens to ask the clock.
//
// Threads: any thread; the pinned time is the calling thread's own.
#pragma once

#include <time.h>

#include <String.h>

class BMessage;

// The date added to headers that have none.
inline constexpr const char* kMissingMailDate = "Fri, 1 Jan 1970 00:00:00 +0000 CET";
// Longest name, in bytes, before the characters a file name cannot keep
// are replaced and runs of spaces collapsed.
inline constexpr int32 kMailFileNameLength = 222;

// The file name of the message with these headers. Headers without a string
// "Date" get kMissingMailDate added (the caller sees it).
BString MailFileName(BMessage* headers);

// The current time as the mail kit's naming sees it: the pinned arrival
// time of this thread's message, or the clock.
time_t MailCurrentTime();

class MailArrivalTime {
public:
	explicit MailArrivalTime(time_t arrival);
	~MailArrivalTime();
	MailArrivalTime(const MailArrivalTime&) = delete;
	MailArrivalTime& operator=(const MailArrivalTime&) = delete;

private:
	bool fHadPrevious;
	time_t fPrevious;
};
