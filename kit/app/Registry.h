// Process-wide bookkeeping of the messaging core: the handler token table,
// the process's team and thread ids, and whether the kit runs on the system
// clock. Internal to the kit.
//
// Handlers are named by tokens in messengers and in queued messages. The
// table maps a token to its handler and to the token of the port of the
// looper it belongs to, so a message for a handler that is gone, or that
// moved to another looper, is refused instead of reaching freed memory.
//
// Threads: every function may be called from any thread.
#pragma once

#include "SupportDefs.h"

class BHandler;
class BLooper;

namespace kit {

team_id CurrentTeam();     // this process (cached; reset after fork)
thread_id CurrentThread(); // the calling thread's kernel id (cached per thread)
bool IsSystemClock();      // the kit clock is the monotonic system clock

namespace HandlerRegistry {
int32 Add(BHandler* handler);
void Remove(int32 token);
// Records the looper (by its port token; -1 none) a handler belongs to.
void SetPort(int32 token, int32 portToken);
// The handler with that token when it belongs to the port `portToken`
// (any port when portToken is -1); null otherwise.
BHandler* Find(int32 token, int32 portToken);
// Whether a handler with that token exists and belongs to `portToken`.
bool Belongs(int32 token, int32 portToken);
// The port token of the handler's looper, or -1.
int32 PortOf(int32 token);
} // namespace HandlerRegistry

// The looper whose thread is `thread`, or null (Looper.cpp).
BLooper* LooperOfThread(thread_id thread);

// The messages the calling thread's looper has taken from its queue so far
// (it counts when a message's handling starts); 0 on a thread that is no
// looper's. Work done for one message sees the same number throughout
// (Looper.cpp).
uint64 MessagesTakenByThisThread();

} // namespace kit
