// ReleaseIdleMemory: gives back to the system what a process kept from a
// burst that is over: the message blocks kept for reuse, and the free pages
// of every malloc arena (glibc keeps freed memory inside its arenas and
// returns only the top of the main one on its own). A program calls it when a large amount of work has drained, not on
// its normal path: trimming costs a walk over the heap.
//
// Threads: any thread.
//
// UseOneMallocArena: makes every thread of the process allocate from the
// main malloc arena, as a kit application does from its start (BApplication
// calls it before its threads start). glibc otherwise gives each thread
// that allocates while another holds the arena a heap of its own, and a
// fresh server kept six of them (one 4-44 KiB resident each) for threads
// that mostly wait; each thread's cache of small blocks still spares it
// the arena's lock for most allocations.
#pragma once

namespace kit {

void ReleaseIdleMemory();
void UseOneMallocArena();

} // namespace kit
