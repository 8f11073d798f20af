// NodeRegistry: where this process last saw each node, so that watch_node,
// which gets only a node_ref (device and inode), can find a path to hand to
// inotify. BStatable::GetNodeRef records the node's current path; watch_node
// checks that the path still leads to the same device and inode before it
// trusts it. Bounded: the least recently recorded nodes are forgotten.
//
// Internal to the kit. Threads: any thread; one mutex guards the table.
#pragma once

#include <sys/types.h>

#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

struct node_ref;

namespace kit {

class NodeRegistry {
public:
	static NodeRegistry& Default();

	void Remember(const node_ref& ref, const std::string& path);
	std::optional<std::string> PathOf(const node_ref& ref) const;

	static constexpr size_t kCapacity = 1024; // nodes

private:
	using Key = std::pair<dev_t, ino_t>;
	mutable std::mutex fLock;
	std::list<Key> fOrder; // most recent first; guarded by fLock
	std::map<Key, std::pair<std::string, std::list<Key>::iterator>> fPaths; // guarded by fLock
};

} // namespace kit
