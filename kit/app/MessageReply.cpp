// BMessage delivery: what a received message knows about its sender, and
// SendReply. A delivered message whose sender waits owes an answer; if it
// is destroyed unanswered, its destructor answers B_NO_REPLY so that the
// sender does not wait in vain.
#include <cstring>

#include "Delivery.h"
#include "Handler.h"
#include "Looper.h"
#include "MessageAccess.h"
#include "Messenger.h"
#include "Registry.h"

using kit::Address;
using kit::Delivery;

namespace {

Address ReturnAddressOf(const Delivery& delivery)
{
	if (delivery.replyTeam < 0)
		return kit::ApplicationAddress();
	return Address{delivery.replyTeam, delivery.replyPort, delivery.replyHandler};
}

} // namespace

BMessage::~BMessage()
{
	if (!fData || !fData->delivery.replyOwed || fData->delivery.replied)
		return;
	// The sender waits and nobody answered: tell it so, without waiting.
	Delivery& delivery = fData->delivery;
	delivery.replyOwed = false;
	delivery.replied = true;
	auto answer = std::make_unique<BMessage>(B_NO_REPLY);
	Delivery& answerDelivery = kit::MessageAccess::DeliveryOf(*answer);
	answerDelivery.isReply = true;
	kit::SendTo(ReturnAddressOf(delivery), std::move(answer), 0, kit::Port::Mode::Overflow);
}

bool BMessage::IsReply() const
{
	return fData->delivery.isReply;
}

bool BMessage::WasDelivered() const
{
	return fData->delivery.delivered;
}

bool BMessage::IsSourceWaiting() const
{
	return fData->delivery.sourceWaiting && !fData->delivery.replied;
}

bool BMessage::IsSourceRemote() const
{
	return fData->delivery.replyTeam >= 0 && fData->delivery.replyTeam != kit::CurrentTeam();
}

BMessenger BMessage::ReturnAddress() const
{
	BMessenger messenger;
	Address address = ReturnAddressOf(fData->delivery);
	if (address.IsValid())
		messenger.SetTo(address.team, address.port, address.handler);
	return messenger;
}

const BMessage* BMessage::Previous() const
{
	return NULL;
}

namespace {

std::unique_ptr<BMessage> PrepareReply(const BMessage& reply, const Address& replyTo)
{
	auto copy = std::make_unique<BMessage>(reply);
	Delivery& delivery = kit::MessageAccess::DeliveryOf(*copy);
	delivery.isReply = true;
	delivery.sourceWaiting = false;
	delivery.replyTeam = replyTo.IsValid() ? replyTo.team : -1;
	delivery.replyPort = replyTo.IsValid() ? replyTo.port : -1;
	delivery.replyHandler = replyTo.IsValid() ? replyTo.handler : -1;
	return copy;
}

} // namespace

status_t BMessage::SendReply(BMessage* reply, BMessenger replyTo, bigtime_t timeout)
{
	if (!reply)
		return B_BAD_VALUE;
	Delivery& delivery = fData->delivery;
	if (delivery.replied)
		return B_DUPLICATE_REPLY;
	Address target = ReturnAddressOf(delivery);
	delivery.replied = true;
	delivery.replyOwed = false;
	// A looper that answers into a full queue of its own process must not
	// wait for it: that looper may itself be waiting for room in ours (an
	// application forwarding to its window while the window answers the
	// application), and neither would ever move again. The answer goes past
	// the queue's capacity instead, up to its hard bound.
	kit::Port::Mode mode = kit::Port::Mode::Wait;
	if (target.team == kit::CurrentTeam() && BLooper::LooperForThread(kit::CurrentThread()))
		mode = kit::Port::Mode::Overflow;
	return kit::SendTo(target, PrepareReply(*reply, kit::AddressOf(replyTo)), timeout, mode);
}

namespace kit {

status_t SendAnswer(const Delivery& delivery, const BMessage& answer)
{
	return SendTo(ReturnAddressOf(delivery), PrepareReply(answer, Address()), 0, Port::Mode::Overflow);
}

} // namespace kit

status_t BMessage::SendReply(BMessage* reply, BHandler* replyTo, bigtime_t timeout)
{
	return SendReply(reply, replyTo ? BMessenger(replyTo) : BMessenger(), timeout);
}

status_t BMessage::SendReply(uint32 command, BHandler* replyTo)
{
	BMessage reply(command);
	return SendReply(&reply, replyTo);
}

status_t BMessage::SendReply(uint32 command, BMessage* replyToReply)
{
	BMessage reply(command);
	return SendReply(&reply, replyToReply);
}

status_t BMessage::SendReply(BMessage* reply, BMessage* replyToReply, bigtime_t sendTimeout,
                             bigtime_t replyTimeout)
{
	if (!reply || !replyToReply)
		return B_BAD_VALUE;
	Delivery& delivery = fData->delivery;
	if (delivery.replied)
		return B_DUPLICATE_REPLY;
	Address target = ReturnAddressOf(delivery);
	delivery.replied = true;
	delivery.replyOwed = false;
	auto copy = PrepareReply(*reply, Address());
	return kit::SendAndWait(target, std::move(copy), replyToReply, sendTimeout, replyTimeout);
}
