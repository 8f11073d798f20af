// TeamLookupCache: the team last found for a signature, so that a program
// that makes a messenger by signature for every message it sends does not
// read the registry (a directory listing, and an open, a lock probe and a
// read per entry) each time: that was most of what a sender spent on a
// notice before the server had it.
//
// An entry holds only while the connection that was open to its team when
// the registry named it (or, when none was, the first one made to it since:
// the send that follows the look-up) stays open and the peer has not hung
// up (asked of the socket at every look-up). A team that ends, or whose application
// stops serving, closes every connection it has, so its entries go at once
// and the next look-up reads the registry again. The registry is not read
// on a hit, so an instance of the same signature that registers later is
// not seen while the found one runs; the found one is the oldest of them
// anyway. Entries are kept per runtime directory (the key the caller gives).
//
// Threads: any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "SupportDefs.h"

namespace kit::transport {

class TeamLookupCache {
public:
	// The id of the live connection to `team`, or 0 (Hub::LiveConnection).
	using LiveConnectionOf = std::function<uint64_t(team_id team)>;

	explicit TeamLookupCache(LiveConnectionOf liveConnection);

	// The team remembered for `signature` under `directoryKey`, while its
	// connection is the one it was found with (or the first one made since,
	// when none was open then); else -1.
	team_id Find(const std::string& directoryKey, const std::string& signature);
	// Remembers the team the registry just named, with the connection open
	// to it now, if any.
	void Remember(const std::string& directoryKey, const std::string& signature, team_id team);

private:
	struct Entry {
		std::string directoryKey;
		std::string signature;
		team_id team;
		uint64_t connection; // 0: none was open when the registry named it
	};
	// A process talks to a handful of applications; the oldest entry makes
	// room for a new one.
	static constexpr size_t kMostEntries = 8;

	LiveConnectionOf fLiveConnection;
	std::mutex fLock;            // guards fEntries
	std::vector<Entry> fEntries; // oldest first
};

} // namespace kit::transport
