/*
 * Shrinks the message block pools before trimming malloc, so their memory counts too.
 */
#include "IdleMemory.h"

#include <malloc.h>

#include "MessageAccess.h"

namespace kit {

void ReleaseIdleMemory()
{
	MessageAccess::ShrinkBlockPools();
	malloc_trim(0);
}

void UseOneMallocArena()
{
	mallopt(M_ARENA_MAX, 1);
}

} // namespace kit
