// kit::SnapshotWriter: writes the headless display's screen to its
// KIT_SNAPSHOT file, at most once per kMinInterval of changes. A change
// after a quiet spell is written at once (by the writer's own thread); the
// changes that follow within the interval are gathered and their last state
// is written when the interval has passed. The time is the kit's clock, so a
// test with a ManualClock moves the writes forward itself.
//
// The file is written beside its final name and renamed over it, so a
// reader never sees half a picture.
//
// Ownership: one per headless screen that has a snapshot file, which owns
// it; it lives as long as the screen. Threads: Changed is called by the
// screen's changers with the screen's lock held; WriteNow by any thread not
// holding that lock; `compose` is called from the writer's thread or from
// WriteNow's, each time with the screen's lock held.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "Looper.h"
#include "MessageRunner.h"

typedef struct _cairo_surface cairo_surface_t;

namespace kit {

class SnapshotWriter : public BLooper {
public:
	static constexpr bigtime_t kMinInterval = 50000; // microseconds

	// `compose` returns the screen as a new RGB24 surface (or NULL); `lock`
	// is the screen's lock.
	SnapshotWriter(std::string path, std::mutex& lock, std::function<cairo_surface_t*()> compose);

	// The screen changed (screen lock held): a write is owed.
	void Changed();
	// Writes an owed snapshot now, in the calling thread (screen lock not
	// held); returns once it is on disk.
	void WriteNow();

	void MessageReceived(BMessage* message) override;

private:
	// With the file lock and `lock` (the screen's) held: composes the owed
	// state, then writes it outside the screen's lock.
	void WriteOwed(std::unique_lock<std::mutex>& lock);

	const std::string fPath;
	std::mutex& fScreenLock;
	std::function<cairo_surface_t*()> fCompose;
	// Guarded by the screen lock.
	bool fOwed = false;
	bool fScheduled = false;          // a write message is on its way
	bigtime_t fLastWrite = -kMinInterval; // kit clock
	std::unique_ptr<BMessageRunner> fRunner;
	std::mutex fFileLock; // one writer of the file at a time; taken before the screen's lock
};

// Writes the PNG file for `surface` (RGB24) as above; false on failure.
bool WriteSnapshotFile(cairo_surface_t* surface, const std::string& path);

} // namespace kit
