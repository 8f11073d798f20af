#include "TeamLookupCache.h"

#include <algorithm>

#include "TeamRegistry.h"

namespace kit::transport {

TeamLookupCache::TeamLookupCache(LiveConnectionOf liveConnection)
    : fLiveConnection(std::move(liveConnection))
{
}

team_id TeamLookupCache::Find(const std::string& directoryKey, const std::string& signature)
{
	Entry found;
	{
		std::lock_guard lock(fLock);
		auto it = std::find_if(fEntries.begin(), fEntries.end(), [&](const Entry& entry) {
			return entry.directoryKey == directoryKey && SameSignature(entry.signature, signature);
		});
		if (it == fEntries.end())
			return -1;
		found = *it;
	}
	// Asked outside the lock: it takes the hub's locks and a system call.
	const uint64_t live = fLiveConnection(found.team);
	if (live != 0 && live == found.connection)
		return found.team;
	if (live != 0 && found.connection == 0) {
		// Named before any connection to it was open: the first one made
		// since (the send that followed the look-up) vouches for it now.
		std::lock_guard lock(fLock);
		for (Entry& entry : fEntries) {
			if (entry.team == found.team && entry.connection == 0)
				entry.connection = live;
		}
		return found.team;
	}
	std::lock_guard lock(fLock);
	std::erase_if(fEntries, [&](const Entry& entry) {
		return entry.team == found.team && entry.connection == found.connection;
	});
	return -1;
}

void TeamLookupCache::Remember(const std::string& directoryKey, const std::string& signature,
                               team_id team)
{
	// 0 when no connection is open yet: the entry waits for the first one.
	const uint64_t connection = fLiveConnection(team);
	std::lock_guard lock(fLock);
	std::erase_if(fEntries, [&](const Entry& entry) {
		return entry.directoryKey == directoryKey && SameSignature(entry.signature, signature);
	});
	if (fEntries.size() >= kMostEntries)
		fEntries.erase(fEntries.begin());
	fEntries.push_back(Entry{directoryKey, signature, team, connection});
}

} // namespace kit::transport
