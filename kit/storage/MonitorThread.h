// MonitorThread: the process's node monitor (NodeMonitor.h tells what it
// promises). One inotify descriptor and one thread that reads it; for each
// watched node an O_PATH descriptor (so the node can be read again after a
// rename), its snapshot and its watchers.
//
// Internal to the kit. Threads: Watch and StopWatching from any thread; the
// table is guarded by fLock. The monitor thread takes fLock to work out the
// messages of a batch of events and sends them after releasing it, so a
// target may call Watch from its handler while the thread waits for room in
// that target's queue.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "InotifyBatch.h"
#include "Messenger.h"
#include "Node.h"
#include "NodeSnapshot.h"

namespace kit {

class MonitorThread {
public:
	static MonitorThread& Default();

	status_t Watch(const node_ref& node, uint32 flags, const BMessenger& target);
	status_t StopWatching(const node_ref& node, const BMessenger& target);
	status_t StopWatchingAll(const BMessenger& target);

private:
	struct Watcher {
		BMessenger target;
		uint32 flags;
	};
	struct WatchedNode {
		node_ref ref;
		int fd = -1; // O_PATH
		int wd = -1; // inotify watch
		uint32 mask = 0;
		NodeSnapshot snapshot;
		std::vector<Watcher> watchers;
	};
	struct Outgoing {
		BMessenger target;
		BMessage message;
	};
	using EntryEvent = InotifyBatch::EntryEvent;

	MonitorThread() = default;
	status_t StartLocked();
	status_t UpdateMaskLocked(WatchedNode& node);
	void ForgetLocked(std::map<int, WatchedNode>::iterator node);
	// The monitor thread: reads a batch of events, works out its messages
	// (under fLock) and delivers them (without it), until the descriptor
	// fails.
	void Run();
	bool ReadBatch(char* buffer, size_t size, InotifyBatch* batch);
	std::vector<Outgoing> MessagesFor(InotifyBatch& batch);
	void Deliver(std::vector<Outgoing> outgoing);
	void HandleLocked(WatchedNode& node, uint32 events, std::vector<Outgoing>* outgoing,
	                  std::vector<int>* gone);
	void HandleEntriesLocked(const std::vector<EntryEvent>& events,
	                         std::vector<Outgoing>* outgoing);

	std::mutex fLock;
	int fInotify = -1;                 // guarded by fLock (set once)
	std::map<int, WatchedNode> fNodes; // by watch descriptor; guarded by fLock
	std::thread fThread;               // started once, runs for the process's life
};

} // namespace kit
