#include "ServerLink.h"

#include <Roster.h>

#include "Bellwether.h"

namespace notifyd {

namespace {

bool IsGone(status_t status)
{
	return status == B_BAD_PORT_ID || status == B_BAD_TEAM_ID || status == B_BAD_HANDLER;
}

} // namespace

status_t ServerLink::SendThroughRoster(BMessage* message)
{
	const status_t status = be_roster->Launch(Bellwether::kSignature, message);
	if (status != B_OK && status != B_ALREADY_RUNNING)
		return status;
	fRouted++;
	return B_OK;
}

status_t ServerLink::Send(BMessage* message)
{
	if (fThroughRoster) {
		// Every message the roster held has been answered: it holds none.
		if (fAnswered.load(std::memory_order_acquire) - fAnsweredBefore < fRouted)
			return SendThroughRoster(message);
		fThroughRoster = false;
		fServer = BMessenger(Bellwether::kSignature);
	}
	if (fServer.IsValid()) {
		const status_t status =
		        fServer.SendMessage(message, static_cast<BHandler*>(NULL), kSendTimeout);
		// Only a server that is gone is looked for again.
		if (!IsGone(status))
			return status;
	}
	status_t status = B_OK;
	fServer = BMessenger(Bellwether::kSignature, -1, &status);
	if (status == B_OK) {
		status = fServer.SendMessage(message, static_cast<BHandler*>(NULL), kSendTimeout);
		if (!IsGone(status))
			return status;
	}
	// Not running: the roster starts it from its desktop entry.
	fThroughRoster = true;
	fRouted = 0;
	fAnsweredBefore = fAnswered.load(std::memory_order_acquire);
	return SendThroughRoster(message);
}

} // namespace notifyd
