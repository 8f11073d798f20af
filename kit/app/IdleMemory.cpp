#include "IdleMemory.h"

#include <malloc.h>

#include "MessageAccess.h"

namespace kit {

void ReleaseIdleMemory()
{
	MessageAccess::ShrinkBlockPools();
	malloc_trim(0);
}

} // namespace kit
