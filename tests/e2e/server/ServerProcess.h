// Real processes for the server's end-to-end tests: the Bellwether program
// (and the kit's tools) started with the test's private environment plus a
// few variables, their output kept in files, their end waited for on a
// pidfd.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bwtest {

class Process {
public:
	// Starts `program` with `args`; `env` is added to the test's environment.
	Process(const std::string& program, const std::vector<std::string>& args,
	        const std::map<std::string, std::string>& env = {});
	~Process(); // ends the process if it still runs

	pid_t Pid() const { return fPid; }
	// Waits at most `seconds` for the process to end; its exit status, or
	// -1 when it still runs (or was killed by a signal: -2).
	int Wait(double seconds = 20.0);
	bool Running();
	std::string Output() const; // standard output so far
	std::string Errors() const; // standard error so far

private:
	pid_t fPid = -1;
	int fPidFd = -1;
	int fStatus = -1;
	bool fEnded = false;
	std::string fOut;
	std::string fErr;
};

// The programs of the build tree.
std::string ServerProgram();
std::string ToolProgram(const char* name);

// Runs a program to its end and returns its exit status.
int Run(const std::string& program, const std::vector<std::string>& args);

// Waits (at most `seconds`) until a server answers under its signature.
bool WaitForServer(double seconds = 20.0);
// Waits (at most `seconds`) until `condition` holds.
bool WaitUntilTrue(const std::function<bool()>& condition, double seconds = 20.0);
// Waits (at most `seconds`) until the file exists and is not empty.
bool WaitUntilFile(const std::string& path, double seconds = 20.0);

} // namespace bwtest
