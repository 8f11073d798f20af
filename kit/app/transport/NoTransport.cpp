// Stand-in for the socket transport until it lands: this process serves no
// socket and reaches no other process. The transport replaces this file.
#include "Transport.h"

namespace kit {

status_t TransportServe(const char*, uint32, int, const char* const*)
{
	return B_OK;
}

void TransportStop()
{
}

team_id TransportFindTeam(const char*)
{
	return B_BAD_TEAM_ID;
}

bool TransportTeamIsAlive(team_id)
{
	return false;
}

status_t TransportSend(team_id, const BMessage&, bigtime_t)
{
	return B_BAD_TEAM_ID;
}

} // namespace kit
