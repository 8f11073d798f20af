/*
 * Names a message target by three numbers, team, port and handler, and sends to it. The
 * constructors turn a handler, looper or application signature into these numbers, and Target and
 * IsValid look them up anew at each call, so a messenger holds no pointer that could outlive its
 * target. Sending copies the message and passes the copy to the kit's delivery functions, either
 * returning after delivery or waiting for an answer.
 */
#include "Messenger.h"

#include <strings.h>

#include "Application.h"
#include "Delivery.h"
#include "Looper.h"
#include "MessageAccess.h"
#include "Registry.h"
#include "Transport.h"

namespace {

// The application is named by a fixed token instead of its port's own, so that a messenger can
// address any team's application knowing only the team.
int32 PortTokenOf(const BLooper* looper)
{
	if (looper == be_app)
		return kit::kApplicationPortToken;
	return looper->Port()->Token();
}

} // namespace

namespace kit {

// Goes through a messenger, so a handler without a looper gives the same empty address as a null
// one.
Address AddressOf(const BHandler* handler)
{
	if (!handler)
		return Address();
	BMessenger messenger(handler);
	return AddressOf(messenger);
}

Address AddressOf(const BMessenger& messenger)
{
	if (messenger.Team() < 0)
		return Address();
	return Address{messenger.Team(), messenger.PortToken(), messenger.HandlerToken()};
}

} // namespace kit

BMessenger::BMessenger() = default;

BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result)
{
	status_t status = B_OK;
	if (handler) {
		BLooper* owner = handler->Looper();
		// A handler is reached through its looper's port, so it must have one, and a looper named
		// by the caller must be that same one.
		if (!owner || (looper && looper != owner))
			status = B_MISMATCHED_VALUES;
		else
			SetTo(kit::CurrentTeam(), PortTokenOf(owner), handler->Token());
	} else if (looper) {
		// With a looper alone, the message is for whichever handler the looper prefers.
		SetTo(kit::CurrentTeam(), PortTokenOf(looper), B_PREFERRED_TOKEN);
	} else {
		status = B_BAD_VALUE;
	}
	if (result)
		*result = status;
}

BMessenger::BMessenger(const char* signature, team_id team, status_t* result)
{
	status_t status = B_OK;
	if (!signature || !signature[0]) {
		// On each error path SetTo is not called, so the messenger keeps its default state.
		status = B_BAD_VALUE;
	} else if (be_app && strcasecmp(signature, be_app->Signature()) == 0 &&
	           (team < 0 || team == kit::CurrentTeam())) {
		SetTo(kit::CurrentTeam(), kit::kApplicationPortToken, B_PREFERRED_TOKEN);
	} else if (team >= 0) {
		if (kit::TransportTeamIsAlive(team))
			SetTo(team, kit::kApplicationPortToken, B_PREFERRED_TOKEN);
		else
			status = B_BAD_TEAM_ID;
	} else {
		// A negative result is the error itself and becomes the status.
		team_id found = kit::TransportFindTeam(signature);
		if (found >= 0)
			SetTo(found, kit::kApplicationPortToken, B_PREFERRED_TOKEN);
		else
			status = found;
	}
	if (result)
		*result = status;
}

void BMessenger::SetTo(team_id team, int32 port, int32 handler)
{
	fTeam = team;
	fPort = port;
	fHandler = handler;
}

bool BMessenger::IsTargetLocal() const
{
	return fTeam >= 0 && fTeam == kit::CurrentTeam();
}

// A null result has two meanings: if looper is set, the target is its preferred handler; if looper
// is null too, there is no local target.
BHandler* BMessenger::Target(BLooper** looper) const
{
	if (looper)
		*looper = NULL;
	if (!IsTargetLocal())
		return NULL;
	std::shared_ptr<kit::Port> port = kit::Port::Find(fPort);
	if (!port || !port->Owner())
		return NULL;
	if (looper)
		*looper = port->Owner();
	if (fHandler == B_PREFERRED_TOKEN)
		return NULL;
	return kit::HandlerRegistry::Find(fHandler, port->Token());
}

bool BMessenger::LockTarget() const
{
	BLooper* looper;
	// The returned handler is ignored on purpose, as it is null for a preferred target whose
	// looper can still be locked.
	Target(&looper);
	return looper && looper->Lock();
}

status_t BMessenger::LockTargetWithTimeout(bigtime_t timeout) const
{
	BLooper* looper;
	Target(&looper);
	if (!looper)
		return B_BAD_VALUE;
	return looper->LockWithTimeout(timeout);
}

// For another team only its being alive is tested. Locally the port must be open and a specific
// handler must still belong to it.
bool BMessenger::IsValid() const
{
	if (fTeam < 0)
		return false;
	if (!IsTargetLocal())
		return kit::TransportTeamIsAlive(fTeam);
	std::shared_ptr<kit::Port> port = kit::Port::Find(fPort);
	if (!port || port->IsClosed())
		return false;
	return fHandler < 0 || kit::HandlerRegistry::Belongs(fHandler, port->Token());
}

status_t BMessenger::SendMessage(uint32 command, BHandler* replyTo) const
{
	BMessage message(command);
	return SendMessage(&message, replyTo);
}

status_t BMessenger::SendMessage(BMessage* message, BHandler* replyTo, bigtime_t timeout) const
{
	if (!message)
		return B_BAD_VALUE;
	// A handler without a looper could not receive the answer, so nothing is sent.
	if (replyTo && !replyTo->Looper())
		return B_MISMATCHED_VALUES;
	return SendMessage(message, replyTo ? BMessenger(replyTo) : BMessenger(), timeout);
}

status_t BMessenger::SendMessage(BMessage* message, BMessenger replyTo, bigtime_t timeout) const
{
	if (!message)
		return B_BAD_VALUE;
	if (fTeam < 0)
		return B_BAD_PORT_ID;
	auto copy = std::make_unique<BMessage>(*message);
	bool kept = kit::SetReturnAddress(*copy, *message, kit::AddressOf(replyTo));
	kit::Address target{fTeam, fPort, fHandler};
	status_t status = kit::SendTo(target, std::move(copy), timeout);
	// The duty to answer passes on only once the send has succeeded; after a failure it stays with
	// the original message.
	if (status == B_OK && kept)
		kit::HandOverReplyDuty(*message);
	return status;
}

status_t BMessenger::SendMessage(uint32 command, BMessage* reply) const
{
	BMessage message(command);
	return SendMessage(&message, reply);
}

status_t BMessenger::SendMessage(BMessage* message, BMessage* reply, bigtime_t deliveryTimeout,
                                 bigtime_t replyTimeout) const
{
	if (!message || !reply)
		return B_BAD_VALUE;
	if (fTeam < 0)
		return B_BAD_PORT_ID;
	auto copy = std::make_unique<BMessage>(*message);
	// The message may be a reply received earlier, but this copy goes out as a new request.
	kit::MessageAccess::DeliveryOf(*copy).isReply = false;
	kit::Address target{fTeam, fPort, fHandler};
	return kit::SendAndWait(target, std::move(copy), reply, deliveryTimeout, replyTimeout);
}

// Compares the numbers only: a messenger for a looper's preferred handler differs from one naming
// that handler directly.
bool BMessenger::operator==(const BMessenger& other) const
{
	return fTeam == other.fTeam && fPort == other.fPort && fHandler == other.fHandler;
}
