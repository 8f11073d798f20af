#include "WindowForwarder.h"

#include <Looper.h>
#include <Port.h>

WindowForwarder::WindowForwarder(BLooper* owner, BHandler* listener, uint32 roomCode)
    : fOwner(owner), fListener(listener), fRoomCode(roomCode)
{
}

WindowForwarder::~WindowForwarder()
{
	// What still waits is dropped with the application: each waiting sender
	// hears B_NO_REPLY.
	fWaiting.clear();
	ReportHeld();
}

void WindowForwarder::SetWindow(BLooper* window)
{
	fTarget = BMessenger(window);
}

void WindowForwarder::PassStraightOn(uint32 what, kit::Port::ArrivalAnswer answer)
{
	fOwner->Port()->PassOnWhileIdle(what, fTarget.PortToken(), fTarget.HandlerToken(),
	                                std::move(answer));
}

void WindowForwarder::Forward(BMessage* current)
{
	if (fWaiting.empty() && SendNow(current) == Sent::kDone)
		return;
	BMessage* taken = fOwner->DetachCurrentMessage();
	if (taken != current) {
		// Not the current message after all (a caller's mistake): it cannot
		// be kept, and it must not be sent out of turn either.
		if (taken)
			delete taken;
		return;
	}
	fWaiting.emplace_back(taken);
	if (fWaiting.size() == 1)
		AskForRoom();
	ReportHeld();
}

void WindowForwarder::SendWaiting()
{
	while (!fWaiting.empty()) {
		if (SendNow(fWaiting.front().get()) == Sent::kNoRoom) {
			AskForRoom();
			break;
		}
		fWaiting.pop_front();
	}
	ReportHeld();
}

WindowForwarder::Sent WindowForwarder::SendNow(BMessage* message)
{
	// No reply handler of our own: the message keeps its sender's return
	// address, and once the copy is queued it owes the answer.
	status_t status = fTarget.SendMessage(message, static_cast<BHandler*>(NULL), 0);
	return status == B_WOULD_BLOCK || status == B_TIMED_OUT ? Sent::kNoRoom : Sent::kDone;
}

void WindowForwarder::AskForRoom()
{
	// Found by token, not through the window object, which may be gone.
	std::shared_ptr<kit::Port> port = kit::Port::Find(fTarget.PortToken());
	if (!port) {
		// The window is gone: nothing waiting here can go anywhere.
		fWaiting.clear();
		return;
	}
	port->NotifyWhenWritable(fOwner->Port()->Token(), fListener->Token(), fRoomCode);
}

void WindowForwarder::ReportHeld()
{
	fOwner->Port()->SetHeld(CountWaiting());
}
