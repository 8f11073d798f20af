// ReleaseIdleMemory: gives back to the system what a process kept from a
// burst that is over: the message blocks kept for reuse, and the free pages
// of every malloc arena (glibc keeps freed memory inside its arenas and
// returns only the top of the main one on its own). A program calls it when a large amount of work has drained, not on
// its normal path: trimming costs a walk over the heap.
//
// Threads: any thread.
#pragma once

namespace kit {

void ReleaseIdleMemory();

} // namespace kit
