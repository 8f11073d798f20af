/*
 * Runs g_mime_init() once per process, even when several threads ask together.
 */
#include "GMimeLibrary.h"

#include <gmime/gmime.h>

#include <mutex>

namespace mailkit {

void EnsureGMime()
{
	static std::once_flag once;
	std::call_once(once, [] { g_mime_init(); });
}

} // namespace mailkit
