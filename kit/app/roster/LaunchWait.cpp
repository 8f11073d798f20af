#include "LaunchWait.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "../transport/TeamRegistry.h"
#include "../transport/UniqueFd.h"

namespace kit::roster {

LaunchOutcome WaitForRegistration(const std::string& directory, team_id team, int exited,
                                  bigtime_t timeout)
{
	using Clock = std::chrono::steady_clock;
	// Real time: this waits for a real process, which a test's manual clock
	// does not move.
	auto deadline = Clock::now() + std::chrono::microseconds(timeout);
	transport::UniqueFd watch(inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
	if (watch)
		inotify_add_watch(watch.Get(), directory.c_str(), IN_MOVED_TO | IN_CREATE);
	for (;;) {
		// Looked at after the watch is in place, so no registration is missed.
		if (transport::IsTeamAlive(directory, team))
			return LaunchOutcome::kRegistered;
		auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
		if (left.count() <= 0)
			return LaunchOutcome::kTimedOut;
		pollfd fds[2] = {{watch.Get(), POLLIN, 0}, {exited, POLLIN, 0}};
		// Without inotify, look again every 50 ms.
		int wait = watch ? static_cast<int>(left.count()) : std::min<int>(50, left.count());
		int ready = poll(fds, 2, wait);
		if (ready < 0 && errno != EINTR)
			return LaunchOutcome::kTimedOut;
		if (fds[0].revents & POLLIN) {
			char events[4096];
			while (read(watch.Get(), events, sizeof(events)) > 0) {
			}
		}
		if (fds[1].revents & (POLLIN | POLLHUP)) {
			return transport::IsTeamAlive(directory, team) ? LaunchOutcome::kRegistered
			                                               : LaunchOutcome::kEnded;
		}
	}
}

} // namespace kit::roster
