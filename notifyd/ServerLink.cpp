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

status_t ServerLink::Send(BMessage* message)
{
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
	// Not running: the roster starts it from its desktop entry and hands it
	// the message once it serves. Messages sent while it is still starting
	// queue behind this one; no second server starts.
	status = be_roster->Launch(Bellwether::kSignature, message);
	return status == B_ALREADY_RUNNING ? B_OK : status;
}

} // namespace notifyd
