// The registry of running kit applications, kept as files in the runtime
// directory (RuntimeDirectory.h):
//
//   <team>.sock         the application's socket (Hub.h)
//   <team>.team         its registration: a few "key value" text lines
//                         kit-team 1
//                         signature application/x-vnd.example
//                         flags 6
//                         executable /usr/bin/example
//                         started <nanoseconds since the epoch>
//   launch-<hash>.lock  the exclusive-launch lock of one signature
//
// A team is its process id. The application holds an exclusive flock on its
// .team file for as long as it runs, and the kernel drops the lock when the
// process ends however it ends; so a .team file whose lock can be taken
// belongs to a process that is gone, and whoever notices removes it and its
// socket. No pid is ever probed with kill(): a reused pid cannot make a dead
// application look alive.
//
// Threads: any thread. A TeamRegistration and a LaunchLock belong to their
// creator.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "SupportDefs.h"
#include "UniqueFd.h"

namespace kit::transport {

struct TeamRecord {
	team_id team = -1;
	std::string signature;
	uint32 flags = 0;
	std::string executable;
	int64 started = 0; // nanoseconds since the epoch, for "the oldest instance"
};

std::string TeamSocketPath(const std::string& directory, team_id team);
std::string TeamFilePath(const std::string& directory, team_id team);

// This process's registration; removed (file and socket) when destroyed.
class TeamRegistration {
public:
	TeamRegistration() = default;
	TeamRegistration(TeamRegistration&&) = default;
	TeamRegistration& operator=(TeamRegistration&&) = default;
	~TeamRegistration() { Remove(); }

	status_t Create(const std::string& directory, const TeamRecord& record);
	void Remove();
	bool IsRegistered() const { return fLock.IsValid(); }

private:
	std::string fDirectory;
	team_id fTeam = -1;
	UniqueFd fLock;
};

// The running applications, oldest first; stale entries are cleaned up on the
// way.
std::vector<TeamRecord> ListTeams(const std::string& directory);
// The oldest running application with that signature (compared without
// regard to case, as MIME types are).
std::optional<TeamRecord> FindTeam(const std::string& directory, const std::string& signature);
std::optional<TeamRecord> ReadTeam(const std::string& directory, team_id team);
bool IsTeamAlive(const std::string& directory, team_id team);

// Held while a starting application decides whether it is the one instance
// of its signature and registers itself, so that two simultaneous starts
// cannot both decide they are first.
class LaunchLock {
public:
	status_t Acquire(const std::string& directory, const std::string& signature);
	void Release() { fFd.Reset(); }

private:
	UniqueFd fFd;
};

bool SameSignature(const std::string& a, const std::string& b);

} // namespace kit::transport
