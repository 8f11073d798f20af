/*
 * Keeps two file paths in static buffers so that a signal handler can unlink them without
 * allocating or locking. The armed flag says whether the buffers may be used.
 */
#include "SignalCleanup.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace kit::transport::SignalCleanup {

namespace {

// Written only while disarmed, read by the handler only while armed.
char gSocketPath[PATH_MAX];
char gTeamPath[PATH_MAX];
volatile sig_atomic_t gArmed = 0;
bool gInstalled = false;

void RemoveFiles()
{
	if (gArmed) {
		// Cleared first, so a repeated call removes nothing until Arm runs again.
		gArmed = 0;
		unlink(gSocketPath);
		unlink(gTeamPath);
	}
}

void OnSignal(int signal)
{
	RemoveFiles();
	// The default action ends the process once this handler returns (the
	// signal is blocked until then).
	struct sigaction action = {};
	action.sa_handler = SIG_DFL;
	sigemptyset(&action.sa_mask);
	sigaction(signal, &action, nullptr);
	raise(signal);
}

void InstallWhereDefault(int signal)
{
	struct sigaction current = {};
	// An ignored signal stays ignored too.
	if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
	    (current.sa_flags & SA_SIGINFO))
		return;
	struct sigaction action = {};
	action.sa_handler = OnSignal;
	sigemptyset(&action.sa_mask);
	// Each handler blocks both signals, so one cannot interrupt the other's removal.
	sigaddset(&action.sa_mask, SIGTERM);
	sigaddset(&action.sa_mask, SIGINT);
	sigaction(signal, &action, nullptr);
}

bool Copy(char* to, const std::string& from)
{
	// The terminating zero needs a byte, so PATH_MAX - 1 characters is the longest path taken.
	if (from.size() >= PATH_MAX)
		return false;
	memcpy(to, from.c_str(), from.size() + 1);
	return true;
}

} // namespace

void Arm(const std::string& socketPath, const std::string& teamPath)
{
	// Disarmed while the buffers change; a path that is too long leaves it so.
	gArmed = 0;
	if (!Copy(gSocketPath, socketPath) || !Copy(gTeamPath, teamPath))
		return;
	if (!gInstalled) {
		gInstalled = true;
		InstallWhereDefault(SIGTERM);
		InstallWhereDefault(SIGINT);
	}
	gArmed = 1;
}

void Disarm()
{
	gArmed = 0;
}

void RemoveNow()
{
	RemoveFiles();
}

} // namespace kit::transport::SignalCleanup
