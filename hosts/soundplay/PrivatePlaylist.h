// PrivatePlaylist: one playlist of the player, as its interface plug-ins see
// it: the current item, its file, its length and format (GetInfo), the
// playback position and speed. The player derives its own playlists from
// this class; tests derive scripted ones.
//
// Threads: a plug-in locks the playlist (Lock/Unlock, recursive) around a
// group of reads so that they describe one moment; the player changes a
// playlist only while holding the same lock. References are counted
// (PlaylistPtr); the playlist is deleted when the last one goes.
#pragma once

#include <atomic>
#include <mutex>

#include <String.h>
#include <SupportDefs.h>

struct file_info;

class PrivatePlaylist {
public:
	PrivatePlaylist() = default;
	PrivatePlaylist(const PrivatePlaylist&) = delete;
	PrivatePlaylist& operator=(const PrivatePlaylist&) = delete;

	// False once the player has dropped the playlist (references may
	// outlive it).
	virtual bool IsValid() const = 0;

	void Lock() { fLock.lock(); }
	void Unlock() { fLock.unlock(); }

	// The identifier of the current item, or a negative value when there is
	// none.
	virtual int32 CurrentID() const = 0;
	// The path of the item's file; empty when the item is not a local file.
	virtual BString PathForItem(int32 id) const = 0;
	// Fills `info` (entirely: every text ends in a null byte); B_OK, or an
	// error when there is no such item.
	virtual status_t GetInfo(int32 id, file_info* info) const = 0;
	// The current item's display name.
	virtual BString CurrentName() const = 0;
	// Playback position of the current item, seconds.
	virtual double Position() const = 0;
	// Playback speed as a factor (1.0 is normal speed).
	virtual double Pitch() const = 0;

	void AcquireReference() { fReferences.fetch_add(1, std::memory_order_relaxed); }
	void ReleaseReference()
	{
		if (fReferences.fetch_sub(1, std::memory_order_acq_rel) == 1)
			delete this;
	}

protected:
	virtual ~PrivatePlaylist();

private:
	std::recursive_mutex fLock;
	std::atomic<int32> fReferences{0};
};
