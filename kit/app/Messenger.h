// BMessenger: the address of a handler — in this process (a handler and its
// looper) or in another application (found by signature). A messenger is a
// value: it names its target by tokens, never by pointer, so it stays safe
// after the target is gone (sends then fail with B_BAD_HANDLER or
// B_BAD_PORT_ID).
//
// Threads: any thread may send. A synchronous send blocks the caller until
// the reply arrives or the time-out passes; it must not be made from the
// target looper's own thread (B_MESSAGE_TO_SELF... would deadlock; the kit
// refuses it with B_WOULD_BLOCK).
#pragma once

#include "Message.h"
#include "SupportDefs.h"

class BHandler;
class BLooper;

// A messenger's target token meaning "the looper's preferred handler".
enum { B_PREFERRED_TOKEN = -2, B_NULL_TOKEN = -1 };

class BMessenger {
public:
	BMessenger();
	// A handler (and its looper), or a looper alone (looper != NULL, handler
	// NULL: the looper's preferred handler).
	BMessenger(const BHandler* handler, const BLooper* looper = NULL, status_t* result = NULL);
	// The running application with that signature; team -1 means any.
	BMessenger(const char* signature, team_id team = -1, status_t* result = NULL);
	BMessenger(const BMessenger& other) = default;
	BMessenger& operator=(const BMessenger& other) = default;
	~BMessenger() = default;

	bool IsTargetLocal() const;
	// The local target (NULL for a remote or invalid one).
	BHandler* Target(BLooper** looper) const;
	bool LockTarget() const;
	status_t LockTargetWithTimeout(bigtime_t timeout) const;
	bool IsValid() const;
	team_id Team() const { return fTeam; }

	// Asynchronous sends; a reply goes to `replyTo` (or to the application
	// when NULL).
	status_t SendMessage(uint32 command, BHandler* replyTo = NULL) const;
	status_t SendMessage(BMessage* message, BHandler* replyTo = NULL,
		bigtime_t timeout = B_INFINITE_TIMEOUT) const;
	status_t SendMessage(BMessage* message, BMessenger replyTo,
		bigtime_t timeout = B_INFINITE_TIMEOUT) const;

	// Synchronous sends: wait for the reply. When the target deletes the
	// message without answering, the reply is B_NO_REPLY.
	status_t SendMessage(uint32 command, BMessage* reply) const;
	status_t SendMessage(BMessage* message, BMessage* reply,
		bigtime_t deliveryTimeout = B_INFINITE_TIMEOUT,
		bigtime_t replyTimeout = B_INFINITE_TIMEOUT) const;

	bool operator==(const BMessenger& other) const;
	bool operator!=(const BMessenger& other) const { return !(*this == other); }

	// kit: the tokens that name the target.
	int32 PortToken() const { return fPort; }
	int32 HandlerToken() const { return fHandler; }
	void SetTo(team_id team, int32 port, int32 handler);

private:
	team_id fTeam = -1;          // process of the target
	int32 fPort = -1;            // token of the target looper's queue
	int32 fHandler = B_NULL_TOKEN;  // token of the handler, or B_PREFERRED_TOKEN
};
