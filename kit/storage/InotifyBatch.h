// InotifyBatch: the events of one or more reads of the node monitor's
// inotify descriptor, merged per watch so that each node is looked at once
// for the batch, after all of its events. Events that name an entry of a
// watched directory are kept apart, in order (renames pair by cookie).
//
// Internal to the kit's node monitor. Threads: one thread (the monitor's).
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "SupportDefs.h"

namespace kit {

class InotifyBatch {
public:
	// An event about an entry of a watched directory.
	struct EntryEvent {
		int wd;
		uint32 mask;
		uint32 cookie; // pairs the two halves of a rename
		std::string name;
	};

	void Clear();
	// Adds the events of `length` bytes read from the descriptor; a
	// truncated event at the end is dropped.
	void Parse(const char* buffer, ssize_t length);
	// Adds `mask` to the events of watch `wd`.
	void Add(int wd, uint32 mask);
	// Whether a rename's first half still waits for its second.
	bool WaitsForRenameHalf() const;

	// (watch descriptor, merged events), in the order first seen.
	const std::vector<std::pair<int, uint32>>& Nodes() const { return fNodes; }
	const std::vector<EntryEvent>& Entries() const { return fEntries; }
	// The kernel dropped events (IN_Q_OVERFLOW).
	bool Overflowed() const { return fOverflow; }

private:
	std::vector<std::pair<int, uint32>> fNodes;
	std::vector<EntryEvent> fEntries;
	bool fOverflow = false;
};

} // namespace kit
