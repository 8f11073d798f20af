// NodeSnapshot: what the node monitor remembers of a watched node, so that
// it can tell what an inotify event changed: every attribute (type and
// value; a digest for large values) and the stat data.
//
// Internal to the kit; used only by the monitor thread.
#pragma once

#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "SupportDefs.h"

namespace kit {

struct AttrChange {
	std::string name;
	int32 cause; // B_ATTR_CREATED, B_ATTR_REMOVED or B_ATTR_CHANGED
};

class NodeSnapshot {
public:
	// Reads the node behind `fd` (an O_PATH descriptor will do). Attributes
	// that cannot be read (no user xattrs there) count as none.
	status_t Take(int fd);

	// One change per attribute that differs, in name order.
	std::vector<AttrChange> AttrChangesSince(const NodeSnapshot& before) const;
	// Mode, owner, size, links or the modification time changed (access
	// times are left out: reading a file is no change).
	bool StatChangedSince(const NodeSnapshot& before) const;

	const struct stat& Stat() const { return fStat; }

	// Values up to this size are kept whole; larger ones as size and hash.
	static constexpr size_t kKeptValueSize = 4096; // bytes

private:
	struct Value {
		size_t size = 0;
		uint64 hash = 0;
		std::vector<uint8> bytes; // the stored bytes when small enough
		bool operator==(const Value& other) const = default;
	};

	std::map<std::string, Value> fAttrs;
	struct stat fStat = {};
};

} // namespace kit
