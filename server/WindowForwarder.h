// WindowForwarder: hands the application's requests for the notification
// window (notices, removals by identifier, scripting of notices) on to the
// window in the order they came, without ever waiting for room in the
// window's queue. What the window has no room for waits here, in order, and
// goes on as soon as its queue has room again; meanwhile the application's
// thread serves everyone else, so that an icon-size request is answered at
// once instead of after the window has worked through a burst of notices.
//
// The messages waiting here count as queued at the application for the
// transport, which then takes no more from remote senders than the
// application's own queue would hold: a flood waits in the senders, not in
// this process.
//
// While the application is idle and nothing waits here, a notice from
// another process would be sent on at once; the transport then puts it
// straight into the window's queue (PassStraightOn), which saves the
// application's thread a wake-up and the notice a hand-off. The order is
// the same: the application passes nothing straight on while it has
// anything before it in hand.
//
// Threads: owned by the application; called only from its thread.
#pragma once

#include <deque>
#include <memory>

#include <Message.h>
#include <Messenger.h>
#include <Port.h>

class BHandler;
class BLooper;

class WindowForwarder {
public:
	// `listener`, a handler of `owner`, gets a message `roomCode` whenever
	// the window has room again after a send found its queue full; it then
	// calls SendWaiting.
	WindowForwarder(BLooper* owner, BHandler* listener, uint32 roomCode);
	~WindowForwarder();

	void SetWindow(BLooper* window);
	// Lets messages `what` from other processes skip the owner while it is
	// idle (kit::Port::PassOnWhileIdle), as if forwarded here at once; with
	// `answer`, such a message that finds the window idle too is answered on
	// its arrival.
	void PassStraightOn(uint32 what, kit::Port::ArrivalAnswer answer = nullptr);

	// Passes the owner's current message on to the window, after everything
	// forwarded before it. The sender's return address goes with it, so the
	// window's answer reaches the sender. The message is sent at once or
	// taken from the owner (DetachCurrentMessage) to wait here.
	void Forward(BMessage* current);
	// Sends on what waits, as far as the window has room.
	void SendWaiting();

	int32 CountWaiting() const { return static_cast<int32>(fWaiting.size()); }

private:
	enum class Sent { kDone, kNoRoom };
	// Sends `message` on without waiting. A window that is gone counts as
	// done: the message is dropped and a waiting sender hears B_NO_REPLY.
	Sent SendNow(BMessage* message);
	void AskForRoom();
	void ReportHeld();

	BLooper* fOwner;
	BHandler* fListener;
	uint32 fRoomCode;
	BMessenger fTarget; // the window, by token
	std::deque<std::unique_ptr<BMessage>> fWaiting;
};
