// A program started by a test as a real process, with its standard output
// and error on pipes. Every wait is bounded; a child still running when the
// object goes is killed and reaped.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "TestEnvironment.h"

extern char** environ;

namespace kit::test {

inline std::string TestProgram(const char* name)
{
	return BinaryDir() + "/tests/e2e/transport/" + name;
}

class ChildProcess {
public:
	ChildProcess() = default;
	ChildProcess(const ChildProcess&) = delete;
	ChildProcess& operator=(const ChildProcess&) = delete;
	~ChildProcess()
	{
		if (fPid > 0 && !fExited) {
			kill(fPid, SIGKILL);
			waitpid(fPid, nullptr, 0);
		}
		for (int fd : {fOut, fErr, fPidFd})
			if (fd >= 0)
				close(fd);
	}

	bool Start(const std::vector<std::string>& argv, const std::string& cwd = "")
	{
		int out[2], err[2];
		if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
			return false;
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
		posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
		if (!cwd.empty())
			posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
		std::vector<char*> arguments;
		for (const std::string& argument : argv)
			arguments.push_back(const_cast<char*>(argument.c_str()));
		arguments.push_back(nullptr);
		int error = posix_spawn(&fPid, arguments[0], &actions, nullptr, arguments.data(), environ);
		posix_spawn_file_actions_destroy(&actions);
		close(out[1]);
		close(err[1]);
		fOut = out[0];
		fErr = err[0];
		if (error != 0) {
			fPid = -1;
			return false;
		}
		fPidFd = static_cast<int>(syscall(SYS_pidfd_open, fPid, 0));
		return true;
	}

	pid_t Pid() const { return fPid; }

	// Reads standard output until a line that starts with `prefix`.
	bool WaitForLine(const std::string& prefix, std::string* line = nullptr,
	                 std::chrono::milliseconds limit = std::chrono::seconds(20))
	{
		auto deadline = std::chrono::steady_clock::now() + limit;
		for (;;) {
			size_t start = 0;
			for (size_t end; (end = fOutText.find('\n', start)) != std::string::npos;
			     start = end + 1) {
				std::string candidate = fOutText.substr(start, end - start);
				if (candidate.compare(0, prefix.size(), prefix) == 0) {
					fOutText.erase(0, end + 1);
					if (line)
						*line = candidate;
					return true;
				}
			}
			if (!ReadSome(fOut, &fOutText, deadline))
				return false;
		}
	}

	// The exit status, or -1 when the child does not end in time.
	int WaitExit(std::chrono::milliseconds limit = std::chrono::seconds(20))
	{
		if (fExited)
			return fStatus;
		pollfd entry = {fPidFd, POLLIN, 0};
		if (poll(&entry, 1, static_cast<int>(limit.count())) != 1)
			return -1;
		int status = 0;
		waitpid(fPid, &status, 0);
		fExited = true;
		fStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
		return fStatus;
	}

	// Everything written to standard error so far (all of it once the
	// child ended).
	std::string ErrorText()
	{
		auto now = std::chrono::steady_clock::now();
		while (ReadSome(fErr, &fErrText, now)) {
		}
		return fErrText;
	}

	int PidFd() const { return fPidFd; }

private:
	// Appends what can be read before the deadline; false at the end of the
	// stream or when nothing came in time.
	static bool ReadSome(int fd, std::string* text, std::chrono::steady_clock::time_point deadline)
	{
		auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
		        deadline - std::chrono::steady_clock::now());
		pollfd entry = {fd, POLLIN, 0};
		if (poll(&entry, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0) != 1)
			return false;
		char buffer[4096];
		ssize_t got = read(fd, buffer, sizeof(buffer));
		if (got <= 0)
			return false;
		text->append(buffer, static_cast<size_t>(got));
		return true;
	}

	pid_t fPid = -1;
	int fOut = -1;
	int fErr = -1;
	int fPidFd = -1;
	bool fExited = false;
	int fStatus = -1;
	std::string fOutText;
	std::string fErrText;
};

} // namespace kit::test
