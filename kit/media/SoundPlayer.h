// SoundPlayer: the kit's sound thread. system_beep hands it event names; it
// looks up each event's sound in the sound-events file and plays it through
// libcanberra, so that neither the file nor the audio system can hold up
// the caller. Sounds that cannot be played (none assigned, a missing file,
// no audio device) are dropped.
//
// Internal to the kit. Threads: Play and WaitIdle from any thread; the
// libcanberra context belongs to the sound thread alone.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "SupportDefs.h"

namespace kit {

class SoundPlayer {
public:
	static SoundPlayer& Default();

	// Queues the event. When many are waiting already the oldest ones are
	// dropped: a late burst of beeps helps nobody.
	void Play(const std::string& eventName);

	// For tests: waits until every queued event has been handled or the
	// time-out (microseconds) passes; whether the queue ran empty.
	bool WaitIdle(bigtime_t timeout);

	// For tests: what became of the events handled so far.
	struct Counts {
		uint64_t played = 0; // handed to the audio system
		uint64_t silent = 0; // no sound assigned, or no such event
		uint64_t failed = 0; // the sound could not be played
	};
	Counts GetCounts();

	static constexpr size_t kMaxQueued = 32;

private:
	SoundPlayer() = default;
	void Run();
	// Plays one event on the sound thread; which count it adds to.
	uint64_t Counts::*Handle(const std::string& eventName);

	std::mutex fLock;
	std::condition_variable fWake;  // new events
	std::condition_variable fIdle;  // queue ran empty
	std::deque<std::string> fQueue; // guarded by fLock
	bool fBusy = false;             // an event is being handled; guarded by fLock
	bool fStarted = false;          // guarded by fLock
	Counts fCounts;                 // guarded by fLock
	std::thread fThread;
	void* fContext = nullptr;    // ca_context*; the sound thread's
	bool fContextFailed = false; // the sound thread's
};

} // namespace kit
