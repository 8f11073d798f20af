// SoundPlayController: the player as its interface plug-ins see it: its
// playlists by index, and a new playlist when a plug-in needs one. The
// player derives its controller from this class; tests derive scripted
// ones.
//
// Threads: a plug-in locks the controller (Lock/Unlock, recursive) around
// finding or adding a playlist; the player changes its list of playlists
// only while holding the same lock.
#pragma once

#include <mutex>

#include <SupportDefs.h>

#include "PlaylistPtr.h"

class SoundPlayController {
public:
	SoundPlayController() = default;
	virtual ~SoundPlayController();
	SoundPlayController(const SoundPlayController&) = delete;
	SoundPlayController& operator=(const SoundPlayController&) = delete;

	void Lock() { fLock.lock(); }
	void Unlock() { fLock.unlock(); }

	// The playlist at `index`; an empty reference when there is none.
	virtual PlaylistPtr PlaylistAt(int32 index) = 0;
	// Adds a new, empty playlist at the end and returns it.
	virtual PlaylistPtr AddPlaylist() = 0;

private:
	std::recursive_mutex fLock;
};
