/*
 * Captures a node's stat data and attributes, then compares two captures to tell what changed.
 * Take fills a snapshot from a descriptor; the comparison methods are called on the newer snapshot
 * with the older one as argument.
 */
#include "NodeSnapshot.h"

#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "AttributeFormat.h"
#include "NodeMonitor.h"
#include "XattrFile.h"

namespace kit {

namespace {

uint64 Fnv1a(std::span<const uint8> bytes)
{
	uint64 hash = 0xcbf29ce484222325ull;
	for (uint8 byte : bytes) {
		hash ^= byte;
		hash *= 0x100000001b3ull;
	}
	return hash;
}

bool SameTime(const struct timespec& a, const struct timespec& b)
{
	return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

status_t NodeSnapshot::Take(int fd)
{
	if (fstat(fd, &fStat) < 0)
		return status_from_errno(errno);
	// Cleared after fstat succeeds, so a failed Take leaves the earlier attributes in place.
	fAttrs.clear();
	XattrFile file(fd, true);
	std::vector<char> list;
	if (file.List(&list) != B_OK)
		return B_OK;
	std::vector<uint8> stored;
	for (std::string& name : attr::UserNames(list)) {
		// An attribute removed between the list and the read is simply not
		// there any more.
		if (file.Get(std::string(attr::kNamespace) + name, &stored) != B_OK)
			continue;
		Value value;
		value.size = stored.size();
		// The hash covers the stored bytes, type included, so a change of type alone also counts.
		// Above kKeptValueSize, equality rests on size and hash.
		value.hash = Fnv1a(stored);
		if (stored.size() <= kKeptValueSize)
			value.bytes = stored;
		fAttrs.emplace(std::move(name), std::move(value));
	}
	return B_OK;
}

std::vector<AttrChange> NodeSnapshot::AttrChangesSince(const NodeSnapshot& before) const
{
	std::vector<AttrChange> changes;
	auto old = before.fAttrs.begin();
	auto now = fAttrs.begin();
	// Both maps are sorted by name, so one merge pass suffices: from {a, c} to {b, c}, a is
	// removed, b is created and c is compared by value.
	while (old != before.fAttrs.end() || now != fAttrs.end()) {
		if (now == fAttrs.end() || (old != before.fAttrs.end() && old->first < now->first)) {
			changes.push_back({old->first, B_ATTR_REMOVED});
			++old;
		} else if (old == before.fAttrs.end() || now->first < old->first) {
			changes.push_back({now->first, B_ATTR_CREATED});
			++now;
		} else {
			if (!(old->second == now->second))
				changes.push_back({now->first, B_ATTR_CHANGED});
			++old;
			++now;
		}
	}
	return changes;
}

// The inode change time is not compared, since writing an attribute updates it too.
bool NodeSnapshot::StatChangedSince(const NodeSnapshot& before) const
{
	const struct stat& a = before.fStat;
	const struct stat& b = fStat;
	return a.st_mode != b.st_mode || a.st_uid != b.st_uid || a.st_gid != b.st_gid ||
	       a.st_size != b.st_size || a.st_nlink != b.st_nlink || !SameTime(a.st_mtim, b.st_mtim);
}

} // namespace kit
