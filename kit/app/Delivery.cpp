#include "Delivery.h"

#include <algorithm>

#include "Application.h"
#include "Looper.h"
#include "MessageAccess.h"
#include "Messenger.h"
#include "Registry.h"
#include "Transport.h"

namespace kit {

namespace {

enum { kReplyPortCapacity = 8 };
// How often a sender waiting for another process checks that it still runs.
constexpr bigtime_t kRemoteCheckInterval = 500'000; // microseconds

} // namespace

Address ApplicationAddress()
{
	// Any thread asks (the timer, the node monitor, the transport), while
	// the application object may be going away in its own: the port table,
	// not the be_app pointer, says whether there is one.
	if (!Port::Find(kApplicationPortToken))
		return Address();
	return Address{CurrentTeam(), kApplicationPortToken, B_PREFERRED_TOKEN};
}

status_t SendTo(const Address& target, std::unique_ptr<BMessage> message, bigtime_t timeout,
                Port::Mode mode)
{
	if (!target.IsValid())
		return B_BAD_PORT_ID;
	Delivery& delivery = MessageAccess::DeliveryOf(*message);
	delivery.targetPort = target.port;
	delivery.targetHandler = target.handler;
	if (target.team != CurrentTeam())
		return TransportSend(target.team, *message, mode == Port::Mode::Overflow ? 0 : timeout);

	std::shared_ptr<Port> port = Port::Find(target.port);
	if (!port)
		return B_BAD_PORT_ID;
	if (target.handler >= 0 && !HandlerRegistry::Belongs(target.handler, port->Token()))
		return B_BAD_HANDLER;
	delivery.targetPort = port->Token();
	return port->Write(message, timeout, mode);
}

status_t SendAndWait(const Address& target, std::unique_ptr<BMessage> message, BMessage* reply,
                     bigtime_t deliveryTimeout, bigtime_t replyTimeout)
{
	if (!reply)
		return B_BAD_VALUE;
	if (!target.IsValid())
		return B_BAD_PORT_ID;
	if (target.team == CurrentTeam()) {
		std::shared_ptr<Port> port = Port::Find(target.port);
		if (!port)
			return B_BAD_PORT_ID;
		BLooper* looper = port->Owner();
		if (looper && looper->Thread() == CurrentThread())
			return B_WOULD_BLOCK;
	}
	std::shared_ptr<Port> replyPort = Port::Create(kReplyPortCapacity);
	Delivery& delivery = MessageAccess::DeliveryOf(*message);
	delivery.replyTeam = CurrentTeam();
	delivery.replyPort = replyPort->Token();
	delivery.replyHandler = B_NULL_TOKEN;
	delivery.sourceWaiting = true;
	status_t status = SendTo(target, std::move(message), deliveryTimeout);
	if (status != B_OK) {
		replyPort->Close();
		return status;
	}
	std::unique_ptr<BMessage> answer;
	if (target.team == CurrentTeam()) {
		status = replyPort->Read(&answer, replyTimeout);
	} else {
		// A process that ends cannot tell us it dropped the message: look
		// at it now and then while waiting, and take its end for B_NO_REPLY.
		bigtime_t deadline = DeadlineAfter(replyTimeout);
		for (;;) {
			bigtime_t left = deadline == B_INFINITE_TIMEOUT ? kRemoteCheckInterval
			                                                : deadline - system_time();
			status = replyPort->Read(&answer, std::min(left, kRemoteCheckInterval));
			if (status != B_TIMED_OUT ||
			    (deadline != B_INFINITE_TIMEOUT && left <= kRemoteCheckInterval))
				break;
			if (!TransportTeamIsAlive(target.team)) {
				answer = std::make_unique<BMessage>(B_NO_REPLY);
				MessageAccess::DeliveryOf(*answer).isReply = true;
				status = B_OK;
				break;
			}
		}
	}
	replyPort->Close();
	if (status == B_WOULD_BLOCK)
		status = B_TIMED_OUT;  // a reply time-out of 0 that found nothing
	if (status != B_OK)
		return status == B_BAD_PORT_ID ? B_ERROR : status;
	*reply = std::move(*answer);
	return B_OK;
}

bool SetReturnAddress(BMessage& copy, const BMessage& original, const Address& replyTo)
{
	Delivery& delivery = MessageAccess::DeliveryOf(copy);
	const Delivery& from = MessageAccess::DeliveryOf(original);
	delivery.isReply = false;
	if (replyTo.IsValid()) {
		delivery.replyTeam = replyTo.team;
		delivery.replyPort = replyTo.port;
		delivery.replyHandler = replyTo.handler;
		delivery.sourceWaiting = false;
		return false;
	}
	if (from.replyTeam >= 0) {
		delivery.replyTeam = from.replyTeam;
		delivery.replyPort = from.replyPort;
		delivery.replyHandler = from.replyHandler;
		delivery.sourceWaiting = from.sourceWaiting;
		return true;
	}
	Address application = ApplicationAddress();
	delivery.replyTeam = application.team;
	delivery.replyPort = application.port;
	delivery.replyHandler = application.handler;
	delivery.sourceWaiting = false;
	return false;
}

void HandOverReplyDuty(BMessage& original)
{
	MessageAccess::DeliveryOf(original).replyOwed = false;
}

status_t DeliverLocal(std::unique_ptr<BMessage> message)
{
	if (!message)
		return B_BAD_VALUE;
	Delivery& delivery = MessageAccess::DeliveryOf(*message);
	delivery.delivered = false;
	delivery.replied = false;
	delivery.replyOwed = false;
	delivery.answeredOnArrival = false;
	Address target{CurrentTeam(), delivery.targetPort, delivery.targetHandler};
	// The transport thread never waits for room: a full queue takes the
	// message beyond its capacity, up to the port's hard bound.
	std::shared_ptr<Port> port = Port::Find(target.port);
	status_t status = B_BAD_PORT_ID;
	if (port) {
		if (target.handler >= 0 && !HandlerRegistry::Belongs(target.handler, port->Token()))
			status = B_BAD_HANDLER;
		else
			status = port->Deliver(message);
	}
	if (status != B_OK && message) {
		// Dropping it answers a waiting sender with B_NO_REPLY.
		Delivery& dropped = MessageAccess::DeliveryOf(*message);
		dropped.replyOwed = dropped.sourceWaiting && !dropped.isReply;
		message.reset();
	}
	return status;
}

} // namespace kit
