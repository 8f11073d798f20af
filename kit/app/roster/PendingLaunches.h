// The messages for kit applications that the roster has started and that
// do not serve their socket yet. Launch returns as soon as the program is
// started; one thread per such start waits for the program to come up and
// then delivers what was queued for it, in the order it was queued. A
// Launch of the same signature meanwhile queues its messages behind the
// earlier ones instead of starting a second instance. When the program
// never comes up (it ends first, or the start time-out passes), its
// messages are dropped with one log line, unless an instance that won a
// race for the same signature serves by then: they go to that one.
//
// Before the process exits it waits for the deliveries still pending (each
// bounded by the start time-out), so a program that launches another and
// ends at once loses nothing.
//
// Threads: any thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Message.h"
#include "Spawner.h"
#include "SupportDefs.h"

namespace kit::roster {

class PendingLaunches {
public:
	// Sends messages in order to a running team (the roster's delivery).
	using Deliver = std::function<status_t(team_id, const std::vector<const BMessage*>&)>;

	static PendingLaunches& Shared();

	// When `signature` is still starting, queues copies of `messages` for
	// it, sets `team` and returns true.
	bool Join(const std::string& signature, const std::vector<const BMessage*>& messages,
	          team_id* team);

	// Takes over a started child of `signature`: waits for it to register in
	// `directory` for up to `timeout` microseconds, then delivers.
	void Add(const std::string& signature, const std::string& directory, const std::string& program,
	         SpawnedChild child, const std::vector<const BMessage*>& messages, bigtime_t timeout,
	         Deliver deliver);

	// Returns when nothing is pending any more.
	void WaitForAll();

private:
	struct Start {
		team_id team = -1;
		std::deque<std::unique_ptr<BMessage>> queue;
	};

	PendingLaunches();
	void Run(std::string signature, std::string directory, std::string program,
	         SpawnedChild child, bigtime_t timeout, Deliver deliver);

	std::mutex fMutex;
	std::condition_variable fIdle;
	std::map<std::string, Start> fStarts; // by signature, lower case
};

} // namespace kit::roster
