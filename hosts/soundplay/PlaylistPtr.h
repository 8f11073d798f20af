// PlaylistPtr: a counted reference to a PrivatePlaylist, the way the player
// hands out its playlists. Copying a PlaylistPtr adds a reference, dropping
// one releases it; the playlist is deleted with its last reference. An
// empty PlaylistPtr refers to nothing and is never valid.
//
// Threads: the count is atomic, so references to one playlist may be taken
// and dropped in any thread; one PlaylistPtr object is not itself shared
// between threads without a lock.
#pragma once

#include <utility>

#include "PrivatePlaylist.h"

class PlaylistPtr {
public:
	PlaylistPtr() = default;
	explicit PlaylistPtr(PrivatePlaylist* playlist) : fPlaylist(playlist)
	{
		if (fPlaylist)
			fPlaylist->AcquireReference();
	}
	PlaylistPtr(const PlaylistPtr& other) : PlaylistPtr(other.fPlaylist) {}
	PlaylistPtr(PlaylistPtr&& other) noexcept : fPlaylist(std::exchange(other.fPlaylist, nullptr)) {}
	~PlaylistPtr()
	{
		if (fPlaylist)
			fPlaylist->ReleaseReference();
	}
	PlaylistPtr& operator=(PlaylistPtr other) noexcept
	{
		std::swap(fPlaylist, other.fPlaylist);
		return *this;
	}

	PrivatePlaylist* operator->() const { return fPlaylist; }
	PrivatePlaylist& operator*() const { return *fPlaylist; }
	PrivatePlaylist* Get() const { return fPlaylist; }
	explicit operator bool() const { return fPlaylist != nullptr; }
	// True when it refers to a playlist that the player still keeps.
	bool IsValid() const { return fPlaylist && fPlaylist->IsValid(); }

private:
	PrivatePlaylist* fPlaylist = nullptr;
};
