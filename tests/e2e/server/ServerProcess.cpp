/*
 * Starts programs with posix_spawn, keeps their output in files under the private root, and waits
 * for their end on a pidfd. Wait reaps the child and stores its status; Running, the destructor
 * and Run all go through it. Conditions outside a child's life, such as a server that answers or a
 * file that fills, are polled every 10 ms through WaitUntilTrue.
 */
#include "ServerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <Messenger.h>

#include "Bellwether.h"
#include "TestEnvironment.h"

extern char** environ;

namespace bwtest {

namespace {

int gProcessNumber = 0;

using kit::test::ReadFile;

} // namespace

Process::Process(const std::string& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env)
{
	const std::string base =
	        kit::test::PrivateRoot() + "/process-" + std::to_string(++gProcessNumber);
	fOut = base + ".out";
	fErr = base + ".err";

	std::vector<std::string> environment;
	// A name given in `env` is left out of the inherited copy, so the child sees one value for it:
	// with DISPLAY in `env`, the inherited DISPLAY entry is skipped and the new one appended.
	for (char** e = environ; *e != nullptr; e++) {
		std::string entry = *e;
		if (env.count(entry.substr(0, entry.find('='))) == 0)
			environment.push_back(entry);
	}
	for (auto& [name, value] : env)
		environment.push_back(name + "=" + value);
	std::vector<char*> envp;
	// Pointers are taken only once the vector is complete, since growing it could move the
	// strings.
	for (std::string& entry : environment)
		envp.push_back(entry.data());
	envp.push_back(nullptr);

	std::vector<std::string> argvStrings{program};
	argvStrings.insert(argvStrings.end(), args.begin(), args.end());
	std::vector<char*> argv;
	for (std::string& arg : argvStrings)
		argv.push_back(arg.data());
	argv.push_back(nullptr);

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 1, fOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	posix_spawn_file_actions_addopen(&actions, 2, fErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	if (posix_spawn(&fPid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
		fPid = -1;
	posix_spawn_file_actions_destroy(&actions);
	if (fPid > 0)
		fPidFd = static_cast<int>(syscall(SYS_pidfd_open, fPid, 0));
}

Process::~Process()
{
	// A child already reaped is not signalled: its pid may belong to another process by then.
	// Others get five seconds to end on SIGTERM before SIGKILL.
	if (fPid > 0 && !fEnded) {
		kill(fPid, SIGTERM);
		if (Wait(5.0) == -1 && !fEnded) {
			kill(fPid, SIGKILL);
			Wait(5.0);
		}
	}
	if (fPidFd >= 0)
		close(fPidFd);
}

int Process::Wait(double seconds)
{
	if (fPid <= 0)
		return -1;
	if (!fEnded) {
		// A pidfd turns readable when its process ends, so poll gives the timeout; 0 seconds makes
		// it a plain check.
		pollfd fd{fPidFd, POLLIN, 0};
		if (fPidFd < 0 || poll(&fd, 1, static_cast<int>(seconds * 1000)) <= 0)
			return -1;
		int status = 0;
		if (waitpid(fPid, &status, 0) != fPid)
			return -1;
		fEnded = true;
		// Exit statuses run from 0 to 255, so -2 for death by signal stays distinct. The stored
		// value answers later calls, as a child can be reaped only once.
		fStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
	}
	return fStatus;
}

bool Process::Running()
{
	// Wait(0) may itself reap the child and set fEnded, hence the second look.
	return fPid > 0 && !fEnded && Wait(0) == -1 && !fEnded;
}

std::string Process::Output() const
{
	return ReadFile(fOut);
}

std::string Process::Errors() const
{
	return ReadFile(fErr);
}

std::string ServerProgram()
{
	return kit::test::BinaryDir() + "/server/Bellwether";
}

std::string ToolProgram(const char* name)
{
	return kit::test::BinaryDir() + "/kit/tools/attr/" + name;
}

int Run(const std::string& program, const std::vector<std::string>& args)
{
	Process process(program, args);
	return process.Wait();
}

bool WaitUntilTrue(const std::function<bool()>& condition, double seconds)
{
	const auto deadline = std::chrono::steady_clock::now() +
	                      std::chrono::milliseconds(static_cast<int>(seconds * 1000));
	// The condition is tested before the clock, so it runs at least once; a slow one is not
	// interrupted and can overrun the deadline.
	while (!condition()) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	return true;
}

bool WaitForServer(double seconds)
{
	// A start has no signal of its own: the server is ready when it answers.
	return WaitUntilTrue(
	        [] {
		        // Built anew each round, so that a server which registers later is found.
		        BMessenger server(Bellwether::kSignature);
		        if (!server.IsValid())
			        return false;
		        BMessage request(Bellwether::kGetIconSize);
		        BMessage reply;
		        return server.SendMessage(&request, &reply, 1'000'000, 5'000'000) == B_OK &&
		               reply.what == B_REPLY;
	        },
	        seconds);
}

bool WaitUntilFile(const std::string& path, double seconds)
{
	return WaitUntilTrue(
	        [&] {
		        struct stat st;
		        return stat(path.c_str(), &st) == 0 && st.st_size > 0;
	        },
	        seconds);
}

} // namespace bwtest
