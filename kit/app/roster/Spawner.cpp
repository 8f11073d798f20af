/*
 * Starts a program with posix_spawn and arranges for its exit to be collected. Spawn builds the
 * child's arguments, descriptors and signal state, then opens a pidfd for the new process. The
 * caller gets a duplicate of that pidfd, and the original goes to the Reaper, whose loop polls the
 * list it shares with Watch under fMutex and calls waitpid for children that have ended. If no
 * pidfd can be opened, a detached thread blocks in waitpid for that one child.
 */
#include "Spawner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "../transport/Log.h"

extern char** environ;

namespace kit::roster {

namespace {

using transport::UniqueFd;

// Collects children as they end. Lives as long as the process: children
// may end after everything else of the kit is gone.
class Reaper {
public:
	static Reaper& Instance()
	{
		// Never deleted, because a detached thread may still use the mutex and the list while
		// static objects are destroyed at exit.
		static Reaper* reaper = new Reaper;
		return *reaper;
	}

	void Watch(pid_t pid, UniqueFd pidfd)
	{
		std::lock_guard lock(fMutex);
		if (!fThread.joinable()) {
			fWake.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
			fThread = std::thread([this] { Loop(); });
			fThread.detach();
		}
		fChildren.push_back({pid, std::move(pidfd)});
		uint64_t one = 1;
		(void)!write(fWake.Get(), &one, sizeof(one));
	}

private:
	struct Child {
		pid_t pid;
		UniqueFd pidfd;
	};

	void Loop()
	{
		std::vector<pollfd> fds;
		std::vector<pid_t> pids;
		for (;;) {
			{
				// The list is copied under the lock and polled without it, so Watch never waits
				// for a child to end. Slot 0 is the wake descriptor, with -1 as its pid, so that
				// fds[i] and pids[i] describe the same child from 1 on.
				std::lock_guard lock(fMutex);
				fds.assign(1, pollfd{fWake.Get(), POLLIN, 0});
				pids.assign(1, -1);
				for (const Child& child : fChildren) {
					fds.push_back({child.pidfd.Get(), POLLIN, 0});
					pids.push_back(child.pid);
				}
			}
			if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
				return;
			if (fds[0].revents & POLLIN) {
				uint64_t count;
				(void)!read(fWake.Get(), &count, sizeof(count));
			}
			std::lock_guard lock(fMutex);
			for (size_t i = 1; i < fds.size(); i++) {
				if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
					continue;
				int status;
				waitpid(pids[i], &status, WNOHANG);
				// An ended child's pidfd stays readable, so an entry left here would make every
				// later poll return at once.
				std::erase_if(fChildren, [&](const Child& child) { return child.pid == pids[i]; });
			}
		}
	}

	std::mutex fMutex;
	std::vector<Child> fChildren;
	UniqueFd fWake;
	std::thread fThread;
};

} // namespace

status_t Spawn(const std::vector<std::string>& argv, SpawnedChild* child)
{
	if (argv.empty() || argv.front().empty())
		return B_BAD_VALUE;
	std::vector<char*> arguments;
	for (const std::string& argument : argv)
		arguments.push_back(const_cast<char*>(argument.c_str()));
	// The array borrows the strings of `argv`, which must stay unchanged until the spawn call
	// returns; the null marks its end.
	arguments.push_back(nullptr);

	posix_spawn_file_actions_t actions;
	posix_spawnattr_t attributes;
	posix_spawn_file_actions_init(&actions);
	posix_spawnattr_init(&attributes);
	posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
	posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
	sigset_t signals;
	// Blocked and ignored signals would otherwise pass through exec to the new program.
	sigemptyset(&signals);
	posix_spawnattr_setsigmask(&attributes, &signals);
	sigfillset(&signals);
	sigdelset(&signals, SIGKILL);
	sigdelset(&signals, SIGSTOP);
	posix_spawnattr_setsigdefault(&attributes, &signals);
	posix_spawnattr_setflags(&attributes,
	                         POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

	pid_t pid = -1;
	// "xterm" is looked up in PATH; "/usr/bin/xterm" and "bin/tool" contain a slash and are used
	// as they are.
	bool searchPath = argv.front().find('/') == std::string::npos;
	int error = searchPath ? posix_spawnp(&pid, arguments[0], &actions, &attributes,
	                                      arguments.data(), environ)
	                       : posix_spawn(&pid, arguments[0], &actions, &attributes,
	                                     arguments.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	posix_spawnattr_destroy(&attributes);
	if (error != 0) {
		transport::Log("cannot start %s: %s", argv.front().c_str(), strerror(error));
		return error == ENOENT ? B_LAUNCH_FAILED_APP_NOT_FOUND : B_LAUNCH_FAILED;
	}

	// pidfds are close-on-exec from the start.
	UniqueFd reaperFd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
	if (!reaperFd) {
		// Without a pidfd the child cannot be watched; wait for it in a
		// thread of its own instead.
		std::thread([pid] {
			int status;
			while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
			}
		}).detach();
		child->pid = pid;
		child->exited.Reset();
		return B_OK;
	}
	child->pid = pid;
	// Duplicated before the move below gives the original away.
	child->exited.Reset(fcntl(reaperFd.Get(), F_DUPFD_CLOEXEC, 0));
	Reaper::Instance().Watch(pid, std::move(reaperFd));
	return B_OK;
}

} // namespace kit::roster
