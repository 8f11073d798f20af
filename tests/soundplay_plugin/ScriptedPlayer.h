// A scripted player for the plug-in's tests: a controller whose playlists
// the test sets up and watches (which calls were made), and a playlist
// whose current item the test writes into. Nothing here plays anything.
#pragma once

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "PlaylistPtr.h"
#include "SoundPlayController.h"
#include "file_info.h"

namespace sptest {

class ScriptedPlaylist : public PrivatePlaylist {
public:
	explicit ScriptedPlaylist(std::atomic<int>* alive = nullptr) : fAlive(alive)
	{
		if (fAlive)
			++*fAlive;
		memset(&info, 0, sizeof info);
	}

	// An item of `seconds` length at 44100 frames per second.
	void SetItem(const char* itemName, double seconds, double at, double speed = 1.0)
	{
		currentID = 7;
		name = itemName;
		path = "/tmp/" + std::string(itemName) + ".ogg";
		info.frameRate = 44100.0f;
		info.frameCount = static_cast<uint32>(seconds * 44100.0);
		strcpy(info.fileDescription, "Ogg Vorbis audio");
		position = at;
		pitch = speed;
	}

	bool IsValid() const override { return valid; }
	int32 CurrentID() const override { return currentID; }
	BString PathForItem(int32 id) const override
	{
		calls.push_back("PathForItem " + std::to_string(id));
		return BString(path);
	}
	status_t GetInfo(int32 id, file_info* into) const override
	{
		calls.push_back("GetInfo " + std::to_string(id));
		memcpy(into, &info, sizeof info);
		return getInfoStatus;
	}
	BString CurrentName() const override { return BString(name); }
	double Position() const override { return position; }
	double Pitch() const override { return pitch; }

	// What the test scripts, set before the tick that reads them (the clock's
	// advance orders the writes before the tick).
	std::atomic<bool> valid{true};
	std::atomic<int32> currentID{-1};
	std::string name;
	std::string path;
	file_info info;
	status_t getInfoStatus = B_OK;
	double position = 0;
	double pitch = 1.0;
	mutable std::vector<std::string> calls;

protected:
	~ScriptedPlaylist() override
	{
		if (fAlive)
			--*fAlive;
	}

private:
	std::atomic<int>* fAlive;
};

class ScriptedController : public SoundPlayController {
public:
	// Playlist 0 starts as `first` (may be invalid).
	explicit ScriptedController(ScriptedPlaylist* first) { fPlaylists.emplace_back(first); }

	PlaylistPtr PlaylistAt(int32 index) override
	{
		std::lock_guard lock(fMutex);
		log.push_back("PlaylistAt " + std::to_string(index));
		if (index < 0 || static_cast<size_t>(index) >= fPlaylists.size())
			return PlaylistPtr();
		return fPlaylists[static_cast<size_t>(index)];
	}
	// Adds at the end, as the player does; `validAfter` adds make playlist 0
	// valid again (a player that repairs its first playlist).
	PlaylistPtr AddPlaylist() override
	{
		std::lock_guard lock(fMutex);
		log.push_back("AddPlaylist");
		fPlaylists.emplace_back(new ScriptedPlaylist);
		if (++fAdds == repairAfterAdds && !fPlaylists.empty())
			static_cast<ScriptedPlaylist*>(fPlaylists[0].Get())->valid = true;
		return fPlaylists.back();
	}
	// Puts `playlist` at index 0.
	void ReplaceFirst(ScriptedPlaylist* playlist)
	{
		std::lock_guard lock(fMutex);
		fPlaylists[0] = PlaylistPtr(playlist);
	}
	std::vector<std::string> TakeLog()
	{
		std::lock_guard lock(fMutex);
		return std::exchange(log, {});
	}

	int repairAfterAdds = 0;

private:
	std::mutex fMutex;
	std::vector<PlaylistPtr> fPlaylists;
	std::vector<std::string> log;
	int fAdds = 0;
};

}  // namespace sptest
