// HostController: the host's SoundPlayController. Playlist 0 is the one that
// mirrors the followed MPRIS player; playlists that plug-ins add come after
// it and stay empty.
//
// Threads: PlaylistAt and AddPlaylist take the controller's lock themselves
// (it is recursive, so callers may hold it too).
#pragma once

#include <vector>

#include "PlayerPlaylist.h"
#include "SoundPlayController.h"

class HostController : public SoundPlayController {
public:
	HostController();
	~HostController() override;

	PlaylistPtr PlaylistAt(int32 index) override;
	PlaylistPtr AddPlaylist() override;

	PlayerPlaylist* Player() const { return fPlayer; }

private:
	PlayerPlaylist* fPlayer;  // also held in fPlaylists[0]
	std::vector<PlaylistPtr> fPlaylists;  // guarded by the controller's lock
};
