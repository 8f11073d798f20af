// What the roster needs of the transport beyond the seam in Transport.h.
// Internal to the kit.
//
// Threads: any thread.
#pragma once

#include <string>

#include "SupportDefs.h"

namespace kit::transport {

// Waits until everything sent to `team` so far has been written to its
// socket (the process may exit afterwards without losing it).
status_t FlushTeam(team_id team, bigtime_t timeout);

} // namespace kit::transport
