#include "ServerLink.h"

#include <Roster.h>

#include "Bellwether.h"

namespace notifyd {

status_t ServerLink::Connect()
{
	status_t status = B_OK;
	fServer = BMessenger(Bellwether::kSignature, -1, &status);
	if (status == B_OK)
		return B_OK;
	// Not running: the roster starts it from its desktop entry and returns
	// once it has come up.
	status = be_roster->Launch(Bellwether::kSignature);
	if (status != B_OK && status != B_ALREADY_RUNNING)
		return status;
	fServer = BMessenger(Bellwether::kSignature, -1, &status);
	return status;
}

status_t ServerLink::Send(BMessage* message)
{
	if (fServer.IsValid()) {
		const status_t status =
		        fServer.SendMessage(message, static_cast<BHandler*>(NULL), kSendTimeout);
		// Only a server that is gone is looked for again.
		if (status != B_BAD_PORT_ID && status != B_BAD_TEAM_ID && status != B_BAD_HANDLER)
			return status;
	}
	if (status_t status = Connect(); status != B_OK)
		return status;
	return fServer.SendMessage(message, static_cast<BHandler*>(NULL), kSendTimeout);
}

} // namespace notifyd
