// How the messaging core moves a message to its target: into a local port,
// or through the transport to another team; and how a synchronous sender
// waits for its answer on a temporary reply port. Used by BMessenger,
// BLooper::PostMessage, BMessage::SendReply, the runners' timer and the
// transport (DeliverLocal). Internal to the kit.
//
// Threads: any thread. A send that waits for room or for a reply blocks the
// calling thread only.
#pragma once

#include <memory>

#include "Message.h"
#include "Port.h"
#include "SupportDefs.h"

class BHandler;
class BMessenger;

namespace kit {

struct Delivery;

struct Address {
	team_id team = -1;
	int32 port = -1;
	int32 handler = -1; // B_NULL_TOKEN, B_PREFERRED_TOKEN or a handler token

	bool IsValid() const { return team >= 0; }
};

// The address of a local handler (through its looper), or of a messenger's
// target; invalid when there is none.
Address AddressOf(const BHandler* handler);
Address AddressOf(const BMessenger& messenger);

// The application's address in this process (be_app_messenger), or an
// invalid one when there is no application.
Address ApplicationAddress();

// Sends the private copy `message` to `target`. The caller has set the
// message's return address. Local targets are checked (B_BAD_PORT_ID,
// B_BAD_HANDLER); remote ones go through TransportSend.
status_t SendTo(const Address& target, std::unique_ptr<BMessage> message, bigtime_t timeout,
                Port::Mode mode = Port::Mode::Wait);

// Sends `message` to `target` and waits for the answer on a temporary reply
// port. A target that drops the message unanswered answers B_NO_REPLY.
// Refuses (B_WOULD_BLOCK) a wait on the calling looper's own port.
status_t SendAndWait(const Address& target, std::unique_ptr<BMessage> message, BMessage* reply,
                     bigtime_t deliveryTimeout, bigtime_t replyTimeout);

// Sends `answer` to the return address of a message whose `delivery` is
// given, as the message's SendReply would, without waiting for room. For an
// answer made on arrival, after the message itself was queued (Port).
status_t SendAnswer(const Delivery& delivery, const BMessage& answer);

// Sets the return address of a message about to be sent by a sender that
// named `replyTo` (invalid: none named). Naming one replaces the address;
// naming none keeps the address of a message that is passed on (so its
// answer still reaches the first sender) and otherwise makes the answer go
// to this process's application. Returns true when the copy kept the
// original's address: once the copy is sent, it owes the answer and the
// original no longer does (HandOverReplyDuty).
bool SetReturnAddress(BMessage& copy, const BMessage& original, const Address& replyTo);
void HandOverReplyDuty(BMessage& original);

} // namespace kit
