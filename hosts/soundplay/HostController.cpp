/*
 * Keeps the list of playlists, the player's own first, and hands out counted references under the
 * lock.
 */
#include "HostController.h"

#include "EmptyPlaylist.h"

HostController::HostController() : fPlayer(new PlayerPlaylist)
{
	// Must stay the first entry added, since index 0 means the player.
	fPlaylists.emplace_back(fPlayer);
}

HostController::~HostController()
{
	// Plug-ins may still hold references; they see the playlist as dropped.
	fPlayer->Invalidate();
}

PlaylistPtr HostController::PlaylistAt(int32 index)
{
	Lock();
	PlaylistPtr playlist;
	// An index out of range gives an empty pointer.
	if (index >= 0 && static_cast<size_t>(index) < fPlaylists.size())
		playlist = fPlaylists[static_cast<size_t>(index)];
	Unlock();
	return playlist;
}

PlaylistPtr HostController::AddPlaylist()
{
	Lock();
	fPlaylists.emplace_back(new EmptyPlaylist);
	PlaylistPtr playlist = fPlaylists.back();
	Unlock();
	return playlist;
}
