#include "MonitorThread.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "AppDefs.h"
#include "InotifyBatch.h"
#include "NodeMonitor.h"
#include "NodeRegistry.h"

namespace kit {

namespace {

std::string ProcPath(int fd)
{
	return "/proc/self/fd/" + std::to_string(fd);
}

// How long the monitor waits for the second half of a rename before it
// takes the first for a move out of the watched directories.
constexpr int kRenameWaitMs = 10;

uint32 MaskFor(uint32 flags)
{
	// IN_ATTRIB always: it also reports the link count dropping to 0, which
	// is how a removal shows while the monitor holds the node open.
	uint32 mask = IN_ATTRIB;
	if (flags & B_WATCH_STAT)
		mask |= IN_MODIFY;
	if (flags & B_WATCH_NAME)
		mask |= IN_MOVE_SELF | IN_DELETE_SELF;
	if (flags & B_WATCH_DIRECTORY)
		mask |= IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
	return mask;
}

BMessage MonitorMessage(int32 opcode, const node_ref& ref)
{
	BMessage message(B_NODE_MONITOR);
	message.AddInt32("opcode", opcode);
	// The platform's device numbers are 32 bits; Linux's fit in 32 bits for
	// every major below 4096 and minor below 2^20, which is every device
	// a file system lives on in practice.
	message.AddInt32("device", static_cast<int32>(static_cast<uint32>(ref.device)));
	message.AddInt64("node", static_cast<int64>(ref.node));
	return message;
}

ino_t DirectoryInode(const std::string& path)
{
	size_t slash = path.rfind('/');
	if (slash == std::string::npos)
		return 0;
	struct stat st;
	std::string directory = slash == 0 ? "/" : path.substr(0, slash);
	return stat(directory.c_str(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

MonitorThread& MonitorThread::Default()
{
	// Never destroyed: the thread runs until the process ends.
	static MonitorThread* monitor = new MonitorThread;
	return *monitor;
}

status_t MonitorThread::StartLocked()
{
	if (fInotify >= 0)
		return B_OK;
	int fd = inotify_init1(IN_CLOEXEC);
	if (fd < 0)
		return status_from_errno(errno);
	// Set before the thread starts, which reads it without the lock.
	fInotify = fd;
	try {
		fThread = std::thread([this] { Run(); });
	} catch (...) {
		close(fd);
		fInotify = -1;
		return B_NO_MEMORY;
	}
	return B_OK;
}

status_t MonitorThread::Watch(const node_ref& ref, uint32 flags, const BMessenger& target)
{
	if (flags == B_STOP_WATCHING)
		return StopWatching(ref, target);
	if ((flags & ~uint32(B_WATCH_ALL)) || !target.IsValid())
		return B_BAD_VALUE;

	std::lock_guard lock(fLock);
	for (auto& [wd, node] : fNodes) {
		if (node.ref != ref)
			continue;
		bool found = false;
		for (Watcher& watcher : node.watchers) {
			if (watcher.target == target) {
				watcher.flags = flags;
				found = true;
			}
		}
		if (!found)
			node.watchers.push_back({target, flags});
		return UpdateMaskLocked(node);
	}

	std::optional<std::string> path = NodeRegistry::Default().PathOf(ref);
	if (!path)
		return B_ENTRY_NOT_FOUND;
	int fd = open(path->c_str(), O_PATH | O_CLOEXEC);
	if (fd < 0)
		return status_from_errno(errno);
	struct stat st;
	if (fstat(fd, &st) < 0 || st.st_dev != ref.device || st.st_ino != ref.node) {
		// Another node lives at that path now.
		close(fd);
		return B_ENTRY_NOT_FOUND;
	}
	status_t status = StartLocked();
	if (status != B_OK) {
		close(fd);
		return status;
	}
	uint32 mask = MaskFor(flags);
	int wd = inotify_add_watch(fInotify, ProcPath(fd).c_str(), mask);
	if (wd < 0) {
		int error = errno;
		close(fd);
		return error == ENOSPC ? B_NO_MEMORY : status_from_errno(error);
	}
	// The snapshot is taken after the watch exists, so every change made
	// after watch_node returns brings an event and shows in a later diff.
	WatchedNode& node = fNodes[wd];
	node.ref = ref;
	node.fd = fd;
	node.wd = wd;
	node.mask = mask;
	node.snapshot.Take(fd);
	node.watchers.push_back({target, flags});
	return B_OK;
}

status_t MonitorThread::UpdateMaskLocked(WatchedNode& node)
{
	uint32 flags = 0;
	for (const Watcher& watcher : node.watchers)
		flags |= watcher.flags;
	uint32 mask = MaskFor(flags);
	if (mask == node.mask)
		return B_OK;
	if (inotify_add_watch(fInotify, ProcPath(node.fd).c_str(), mask) < 0)
		return status_from_errno(errno);
	node.mask = mask;
	return B_OK;
}

void MonitorThread::ForgetLocked(std::map<int, WatchedNode>::iterator node)
{
	inotify_rm_watch(fInotify, node->first);
	close(node->second.fd);
	fNodes.erase(node);
}

status_t MonitorThread::StopWatching(const node_ref& ref, const BMessenger& target)
{
	std::lock_guard lock(fLock);
	for (auto node = fNodes.begin(); node != fNodes.end(); ++node) {
		if (node->second.ref != ref)
			continue;
		std::vector<Watcher>& watchers = node->second.watchers;
		size_t before = watchers.size();
		std::erase_if(watchers, [&](const Watcher& w) { return w.target == target; });
		if (watchers.size() == before)
			return B_BAD_VALUE;
		if (watchers.empty())
			ForgetLocked(node);
		else
			UpdateMaskLocked(node->second);
		return B_OK;
	}
	return B_BAD_VALUE;
}

status_t MonitorThread::StopWatchingAll(const BMessenger& target)
{
	std::lock_guard lock(fLock);
	for (auto node = fNodes.begin(); node != fNodes.end();) {
		auto next = std::next(node);
		std::erase_if(node->second.watchers, [&](const Watcher& w) { return w.target == target; });
		if (node->second.watchers.empty())
			ForgetLocked(node);
		else
			UpdateMaskLocked(node->second);
		node = next;
	}
	return B_OK;
}

void MonitorThread::HandleLocked(WatchedNode& node, uint32 events, std::vector<Outgoing>* outgoing,
                                 std::vector<int>* gone)
{
	NodeSnapshot now;
	if (now.Take(node.fd) != B_OK)
		return;
	bool removed = now.Stat().st_nlink == 0 || (events & IN_DELETE_SELF);
	std::vector<AttrChange> attrChanges = now.AttrChangesSince(node.snapshot);
	bool statChanged = now.StatChangedSince(node.snapshot);
	// IN_ATTRIB with nothing to show for it: an attribute set to the value it
	// had (ext4 then leaves even ctime alone), or metadata set to itself.
	bool rewritten = attrChanges.empty() && (events & IN_ATTRIB) && !statChanged && !removed;
	std::string movedTo;
	if (events & IN_MOVE_SELF) {
		char path[PATH_MAX];
		ssize_t length = readlink(ProcPath(node.fd).c_str(), path, sizeof(path) - 1);
		if (length > 0)
			movedTo.assign(path, static_cast<size_t>(length));
	}

	for (const Watcher& watcher : node.watchers) {
		if (watcher.flags & B_WATCH_ATTR) {
			for (const AttrChange& change : attrChanges) {
				BMessage message = MonitorMessage(B_ATTR_CHANGED, node.ref);
				message.AddString("attr", change.name.c_str());
				message.AddInt32("cause", change.cause);
				outgoing->push_back({watcher.target, std::move(message)});
			}
			if (rewritten) {
				BMessage message = MonitorMessage(B_ATTR_CHANGED, node.ref);
				message.AddInt32("cause", B_ATTR_CHANGED);
				outgoing->push_back({watcher.target, std::move(message)});
			}
		}
		if ((watcher.flags & B_WATCH_STAT) && statChanged && !removed)
			outgoing->push_back({watcher.target, MonitorMessage(B_STAT_CHANGED, node.ref)});
		if ((watcher.flags & B_WATCH_NAME) && !movedTo.empty() && !removed) {
			BMessage message = MonitorMessage(B_ENTRY_MOVED, node.ref);
			size_t slash = movedTo.rfind('/');
			message.AddString("name", movedTo.substr(slash + 1).c_str());
			message.AddString("path", movedTo.c_str());
			message.AddInt64("from directory",
			                 static_cast<int64>(DirectoryInode(
			                         NodeRegistry::Default().PathOf(node.ref).value_or(""))));
			message.AddInt64("to directory", static_cast<int64>(DirectoryInode(movedTo)));
			outgoing->push_back({watcher.target, std::move(message)});
		}
		if ((watcher.flags & B_WATCH_NAME) && removed)
			outgoing->push_back({watcher.target, MonitorMessage(B_ENTRY_REMOVED, node.ref)});
	}
	if (!movedTo.empty())
		NodeRegistry::Default().Remember(node.ref, movedTo);
	node.snapshot = std::move(now);
	if (removed)
		gone->push_back(node.wd);
}

void MonitorThread::HandleEntriesLocked(const std::vector<EntryEvent>& events,
                                        std::vector<Outgoing>* outgoing)
{
	// Where a watched directory is now, for the paths of new entries.
	auto directoryPath = [](const WatchedNode& node) {
		char path[PATH_MAX];
		ssize_t length = readlink(ProcPath(node.fd).c_str(), path, sizeof(path) - 1);
		return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
	};
	// The inode of an entry that exists now, remembered so that the
	// receiver can watch it; 0 when it is gone again.
	auto entryNode = [&](const WatchedNode& node, const std::string& name) -> ino_t {
		struct stat st;
		if (fstatat(node.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) < 0)
			return 0;
		std::string directory = directoryPath(node);
		if (!directory.empty()) {
			NodeRegistry::Default().Remember(node_ref(st.st_dev, st.st_ino),
			                                 directory + (directory == "/" ? "" : "/") + name);
		}
		return st.st_ino;
	};
	auto send = [&](const WatchedNode& node, const BMessage& message) {
		for (const Watcher& watcher : node.watchers) {
			if (watcher.flags & B_WATCH_DIRECTORY)
				outgoing->push_back({watcher.target, message});
		}
	};
	auto watched = [&](int wd) -> const WatchedNode* {
		auto found = fNodes.find(wd);
		return found == fNodes.end() ? nullptr : &found->second;
	};
	auto device = [](const WatchedNode& node) {
		return static_cast<int32>(static_cast<uint32>(node.ref.device));
	};

	std::vector<bool> used(events.size(), false);
	for (size_t i = 0; i < events.size(); i++) {
		const EntryEvent& event = events[i];
		const WatchedNode* node = watched(event.wd);
		if (!node || used[i])
			continue;
		if (event.mask & IN_MOVED_FROM) {
			// The other half of the rename, when it stayed in watched places
			// (the kernel queues the two halves one after the other).
			size_t to = i + 1;
			while (to < events.size() &&
			       !(events[to].cookie == event.cookie && (events[to].mask & IN_MOVED_TO)))
				to++;
			const WatchedNode* target = to < events.size() ? watched(events[to].wd) : nullptr;
			if (target) {
				used[to] = true;
				BMessage message(B_NODE_MONITOR);
				message.AddInt32("opcode", B_ENTRY_MOVED);
				message.AddInt32("device", device(*node));
				message.AddInt64("from directory", static_cast<int64>(node->ref.node));
				message.AddInt64("to directory", static_cast<int64>(target->ref.node));
				message.AddString("from name", event.name.c_str());
				message.AddString("name", events[to].name.c_str());
				message.AddInt64("node", static_cast<int64>(entryNode(*target, events[to].name)));
				send(*node, message);
				if (target != node)
					send(*target, message);
				continue;
			}
		}
		bool created = event.mask & (IN_CREATE | IN_MOVED_TO);
		BMessage message(B_NODE_MONITOR);
		message.AddInt32("opcode", created ? B_ENTRY_CREATED : B_ENTRY_REMOVED);
		message.AddInt32("device", device(*node));
		message.AddInt64("directory", static_cast<int64>(node->ref.node));
		message.AddString("name", event.name.c_str());
		if (created)
			message.AddInt64("node", static_cast<int64>(entryNode(*node, event.name)));
		send(*node, message);
	}
}

void MonitorThread::Run()
{
	// Room for many events at once.
	constexpr size_t kBufferSize = 64 * 1024; // bytes
	std::unique_ptr<char[]> buffer(new char[kBufferSize]);
	InotifyBatch batch;
	while (ReadBatch(buffer.get(), kBufferSize, &batch))
		Deliver(MessagesFor(batch));
}

bool MonitorThread::ReadBatch(char* buffer, size_t size, InotifyBatch* batch)
{
	batch->Clear();
	ssize_t length;
	do {
		length = read(fInotify, buffer, size);
	} while (length < 0 && errno == EINTR);
	if (length < 0)
		return false; // the descriptor is unusable; nothing more can come
	batch->Parse(buffer, length);
	// The kernel queues the two halves of a rename one after the other, but
	// a read can fall between them. Give the second half a moment (a rename
	// out of the watched directories has none).
	for (int extra = 0; extra < 8 && batch->WaitsForRenameHalf(); extra++) {
		struct pollfd ready = {fInotify, POLLIN, 0};
		if (poll(&ready, 1, kRenameWaitMs) <= 0)
			break;
		length = read(fInotify, buffer, size);
		if (length <= 0)
			break;
		batch->Parse(buffer, length);
	}
	return true;
}

std::vector<MonitorThread::Outgoing> MonitorThread::MessagesFor(InotifyBatch& batch)
{
	std::vector<Outgoing> outgoing;
	std::lock_guard lock(fLock);
	if (batch.Overflowed()) {
		// Events were lost: compare every node with its snapshot.
		for (const auto& watched : fNodes)
			batch.Add(watched.first, IN_ATTRIB | IN_MODIFY);
	}
	std::vector<int> gone;
	for (auto [wd, events] : batch.Nodes()) {
		auto node = fNodes.find(wd);
		if (node == fNodes.end())
			continue;
		if (events & IN_IGNORED) {
			// The kernel ended the watch (the file system went away).
			HandleLocked(node->second, events | IN_DELETE_SELF, &outgoing, &gone);
			continue;
		}
		HandleLocked(node->second, events, &outgoing, &gone);
	}
	HandleEntriesLocked(batch.Entries(), &outgoing);
	for (int wd : gone) {
		auto node = fNodes.find(wd);
		if (node != fNodes.end())
			ForgetLocked(node);
	}
	return outgoing;
}

void MonitorThread::Deliver(std::vector<Outgoing> outgoing)
{
	// Sent without fLock: a target may call Watch from its handler while
	// this thread waits for room in its queue.
	std::vector<BMessenger> deadTargets;
	for (Outgoing& item : outgoing) {
		if (std::find(deadTargets.begin(), deadTargets.end(), item.target) != deadTargets.end())
			continue;
		status_t status = item.target.SendMessage(&item.message, static_cast<BHandler*>(NULL),
		                                          B_INFINITE_TIMEOUT);
		if (status == B_BAD_PORT_ID || status == B_BAD_HANDLER || status == B_BAD_TEAM_ID)
			deadTargets.push_back(item.target);
	}
	for (const BMessenger& target : deadTargets)
		StopWatchingAll(target);
}

} // namespace kit
