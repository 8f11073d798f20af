// kit::BlockPool: recycles fixed-size memory blocks for the objects every
// message is made of (BMessage and its private part). A message is usually
// made in one thread and freed in another (the looper's), the pattern the
// general allocator handles worst; the pool hands blocks between threads in
// batches, so that a thread touches the shared depot once per batch.
//
// Threads: any thread. Each thread keeps a small cache of its own; the depot
// is guarded by a mutex. While busy the depot keeps what was once in use at
// the same time (capped), so a burst of queued messages is served from it;
// Shrink() gives them back to the system once the burst is over (blocks
// kept from a burst lie all over the heap, and each keeps the page it is
// on resident).
#pragma once

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <new>
#include <vector>

namespace kit {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KIT_BLOCK_POOL_DISABLED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KIT_BLOCK_POOL_DISABLED 1
#endif
#endif

template <size_t kSize> class BlockPool {
public:
	static void* Allocate(size_t size)
	{
		Cache* cache = size == kSize ? LocalCache() : nullptr;
		if (!cache || (cache->blocks.empty() && !TakeBatch(*cache)))
			return ::operator new(kBlockSize > size ? kBlockSize : size);
		void* block = cache->blocks.back();
		cache->blocks.pop_back();
		return block;
	}

	static void Free(void* block, size_t size)
	{
		Cache* cache = size == kSize ? LocalCache() : nullptr;
		if (!cache) {
			::operator delete(block);
			return;
		}
		cache->blocks.push_back(block);
		if (cache->blocks.size() >= 2 * kBatch)
			GiveBatch(*cache);
	}

	// Gives the depot's blocks back to the general allocator. The threads'
	// own caches (at most 2 * kBatch blocks each) stay.
	static void Shrink()
	{
		std::vector<void*> surplus;
		{
			Depot& depot = TheDepot();
			std::lock_guard guard(depot.lock);
			surplus.swap(depot.blocks);
		}
		for (void* block : surplus)
			::operator delete(block);
	}

	// The blocks the depot holds now (for tests).
	static size_t CountKept()
	{
		Depot& depot = TheDepot();
		std::lock_guard guard(depot.lock);
		return depot.blocks.size();
	}

private:
	static constexpr size_t kBlockSize = (kSize + 15) & ~size_t(15);
	static constexpr size_t kBatch = 64;
	static constexpr size_t kDepotLimit = 64 * 1024; // blocks kept for reuse

	struct Depot {
		std::mutex lock;
		std::vector<void*> blocks; // guarded by lock
	};
	struct Cache {
		std::vector<void*> blocks;
	};
	// Ends a thread's cache when the thread ends: its blocks go to the depot
	// for the others, and later frees in this thread bypass the pool.
	struct CacheOwner {
		~CacheOwner()
		{
			if (Cache* cache = tCache) {
				while (!cache->blocks.empty())
					GiveBatch(*cache);
				delete cache;
			}
			tCache = nullptr;
			tEnded = true;
		}
	};

	static Depot& TheDepot()
	{
		static Depot* depot = new Depot; // outlives every thread's cache
		return *depot;
	}
	static Cache* LocalCache()
	{
#if KIT_BLOCK_POOL_DISABLED
		return nullptr; // sanitizers see every block come and go
#else
		if (tEnded)
			return nullptr;
		if (!tCache) {
			thread_local CacheOwner owner;
			tCache = new Cache;
			tCache->blocks.reserve(2 * kBatch);
		}
		return tCache;
#endif
	}
	static bool TakeBatch(Cache& cache)
	{
		Depot& depot = TheDepot();
		std::lock_guard guard(depot.lock);
		size_t count = std::min(kBatch, depot.blocks.size());
		if (count == 0)
			return false;
		cache.blocks.insert(cache.blocks.end(), depot.blocks.end() - count, depot.blocks.end());
		depot.blocks.resize(depot.blocks.size() - count);
		return true;
	}
	static void GiveBatch(Cache& cache)
	{
		size_t count = std::min(kBatch, cache.blocks.size());
		std::vector<void*> surplus;
		{
			Depot& depot = TheDepot();
			std::lock_guard guard(depot.lock);
			for (size_t i = 0; i < count; i++) {
				void* block = cache.blocks.back();
				cache.blocks.pop_back();
				if (depot.blocks.size() < kDepotLimit)
					depot.blocks.push_back(block);
				else
					surplus.push_back(block);
			}
		}
		for (void* block : surplus)
			::operator delete(block);
	}

	static thread_local Cache* tCache;
	static thread_local bool tEnded;
};

template <size_t kSize>
thread_local typename BlockPool<kSize>::Cache* BlockPool<kSize>::tCache = nullptr;
template <size_t kSize> thread_local bool BlockPool<kSize>::tEnded = false;

} // namespace kit
