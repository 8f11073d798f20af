// The message block pool after a burst: while busy it keeps the blocks of
// everything that was in use at once, so that the next burst is served from
// it; Shrink() must give them back, else a burst of
// queued messages stays resident for good. (Under a sanitizer the pool is
// off and keeps nothing.)
#include <gtest/gtest.h>

#include <vector>

#include "BlockPool.h"

namespace {

// A size of its own, so that no message of another test shares the pool.
using Pool = kit::BlockPool<200>;

TEST(BlockPoolTest, ShrinkGivesBackWhatABurstLeft)
{
	std::vector<void*> blocks;
	for (int i = 0; i < 20000; i++)
		blocks.push_back(Pool::Allocate(200));
	for (void* block : blocks)
		Pool::Free(block, 200);
	blocks.clear();
	Pool::Shrink();
	EXPECT_EQ(Pool::CountKept(), 0u);

	// A later burst is pooled again.
	for (int i = 0; i < 1000; i++)
		blocks.push_back(Pool::Allocate(200));
	for (void* block : blocks)
		Pool::Free(block, 200);
	EXPECT_LE(Pool::CountKept(), 1000u);
}

} // namespace
