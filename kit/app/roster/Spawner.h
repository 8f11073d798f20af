// Starts programs for the roster: an argument vector handed to posix_spawn,
// never a shell. The child gets /dev/null as standard input, keeps standard
// output and error, inherits no other descriptor (besides close-on-exec on
// every descriptor of the kit, everything from 3 up is closed in the child),
// starts with default signal handling and an empty signal mask, and runs in
// a session of its own, so that it outlives the program that launched it.
//
// Every child is reaped: one reaper thread per process waits on the pidfds
// of the children still running and collects each one as it ends.
//
// Threads: any thread.
#pragma once

#include <string>
#include <vector>

#include "../transport/UniqueFd.h"
#include "SupportDefs.h"

namespace kit::roster {

struct SpawnedChild {
	pid_t pid = -1;
	// Readable once the child has ended (a pidfd); the reaper holds its own.
	transport::UniqueFd exited;
};

// `argv[0]` is an absolute path, or a name looked up in PATH.
status_t Spawn(const std::vector<std::string>& argv, SpawnedChild* child);

} // namespace kit::roster
