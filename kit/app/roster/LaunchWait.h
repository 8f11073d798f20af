// Waiting for a kit application that the roster started to come up: its
// registration file appears in the runtime directory (inotify), or the
// process ends first (an exclusive application that found itself running
// already hands its command line over and ends), or the time-out passes.
//
// Threads: any thread; blocks the caller only.
#pragma once

#include <string>

#include "SupportDefs.h"

namespace kit::roster {

enum class LaunchOutcome { kRegistered, kEnded, kTimedOut };

// `exited` is the child's pidfd (readable once it ended), or -1.
LaunchOutcome WaitForRegistration(const std::string& directory, team_id team, int exited,
                                  bigtime_t timeout);

} // namespace kit::roster
