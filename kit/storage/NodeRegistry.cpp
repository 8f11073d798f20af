/*
 * Keeps a mutex-guarded map from node to last recorded path, paired with a recency list that
 * decides which node to forget.
 */
#include "NodeRegistry.h"

#include "Node.h"

namespace kit {

NodeRegistry& NodeRegistry::Default()
{
	// Never destroyed, so that threads still running at exit may use it.
	static NodeRegistry* registry = new NodeRegistry;
	return *registry;
}

void NodeRegistry::Remember(const node_ref& ref, const std::string& path)
{
	std::lock_guard lock(fLock);
	Key key{ref.device, ref.node};
	auto found = fPaths.find(key);
	if (found != fPaths.end()) {
		// The list element goes first, because its iterator is stored in the map entry erased
		// next.
		fOrder.erase(found->second.second);
		fPaths.erase(found);
	}
	fOrder.push_front(key);
	fPaths.emplace(key, std::make_pair(path, fOrder.begin()));
	if (fPaths.size() > kCapacity) {
		fPaths.erase(fOrder.back());
		fOrder.pop_back();
	}
}

std::optional<std::string> NodeRegistry::PathOf(const node_ref& ref) const
{
	std::lock_guard lock(fLock);
	auto found = fPaths.find(Key{ref.device, ref.node});
	if (found == fPaths.end())
		return std::nullopt;
	// A lookup does not refresh the node's place in fOrder.
	return found->second.first;
}

} // namespace kit
