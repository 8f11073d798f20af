// PlayerPlaylist: the host's playlist 0, which mirrors the MPRIS player
// being followed. Its current item is the player's current track; the
// position is the player's last reported one, moved on at the playback rate
// by the kit's clock while the player plays. File details (the MIME type
// and its description) are worked out when the track changes, in the
// thread that calls SetState, not while a plug-in holds the lock.
//
// Threads: SetState from the host's D-Bus thread; the readers from plug-in
// threads. Both under the playlist's lock (SetState takes it itself).
#pragma once

#include <atomic>

#include "PlayerState.h"
#include "PrivatePlaylist.h"

class PlayerPlaylist : public PrivatePlaylist {
public:
	PlayerPlaylist() = default;

	void SetState(const PlayerState& state);
	// Marks the playlist as dropped (the host is going away).
	void Invalidate();

	bool IsValid() const override;
	int32 CurrentID() const override;
	BString PathForItem(int32 id) const override;
	status_t GetInfo(int32 id, file_info* info) const override;
	BString CurrentName() const override;
	double Position() const override;
	double Pitch() const override;

	// Frames per second of the lengths this playlist reports: milliseconds,
	// so that the 32-bit frame count holds more than 49 days.
	static constexpr float kFrameRate = 1000.0f;

private:
	std::atomic<bool> fValid{true};  // read without the lock by IsValid
	PlayerState fState;
	int32 fCurrentID = -1;      // changes with each new track; -1: no track
	std::string fMimeType;      // of fState.track.path
	std::string fDescription;   // the file description line
};
