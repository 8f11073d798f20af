#include "InotifyBatch.h"

#include <sys/inotify.h>

#include <algorithm>
#include <cstring>

namespace kit {

void InotifyBatch::Clear()
{
	fNodes.clear();
	fEntries.clear();
	fOverflow = false;
}

void InotifyBatch::Parse(const char* buffer, ssize_t length)
{
	// Events are copied out before use, so the buffer needs no particular
	// alignment.
	for (ssize_t offset = 0; offset + ssize_t(sizeof(inotify_event)) <= length;) {
		inotify_event event;
		memcpy(&event, buffer + offset, sizeof(event));
		if (event.len > size_t(length - offset) - sizeof(event))
			break;
		const char* name = buffer + offset + sizeof(event);
		offset += sizeof(event) + event.len;
		if (event.mask & IN_Q_OVERFLOW) {
			fOverflow = true;
			continue;
		}
		uint32 mask = event.mask;
		if (event.len > 0) {
			// An event with a name is about an entry of a watched
			// directory. Of those only creations, removals and renames are
			// the directory's own business; a child's attribute or data
			// changes are the child's.
			constexpr uint32 kEntryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
			mask &= kEntryEvents;
			if (mask == 0)
				continue;
			// The name is null-padded to its length.
			fEntries.push_back(
			        {event.wd, mask, event.cookie, std::string(name, strnlen(name, event.len))});
		}
		Add(event.wd, mask);
	}
}

void InotifyBatch::Add(int wd, uint32 mask)
{
	auto found = std::find_if(fNodes.begin(), fNodes.end(),
	                          [wd](const auto& entry) { return entry.first == wd; });
	if (found == fNodes.end())
		fNodes.emplace_back(wd, mask);
	else
		found->second |= mask;
}

bool InotifyBatch::WaitsForRenameHalf() const
{
	for (size_t i = 0; i < fEntries.size(); i++) {
		if (!(fEntries[i].mask & IN_MOVED_FROM))
			continue;
		bool paired = false;
		for (size_t to = i + 1; to < fEntries.size() && !paired; to++)
			paired = (fEntries[to].mask & IN_MOVED_TO) && fEntries[to].cookie == fEntries[i].cookie;
		if (!paired)
			return true;
	}
	return false;
}

} // namespace kit
