// MprisFollower: follows the media players on the session D-Bus that speak
// MPRIS (org.mpris.MediaPlayer2.*: mpv with mpv-mpris, VLC, Rhythmbox, ...)
// and reports the one it follows: the player named at construction, or
// else the first one playing (kept while it plays; when it stops, another
// that plays takes over). Each change of that player's state reaches the
// callback as a PlayerState.
//
// Players are untrusted: odd metadata is read field by field
// (TrackMetadata), a player that vanishes is dropped, and each call to a
// player gives up after a second, so a stuck player delays only this
// thread.
//
// Threads: the follower runs its own GLib main loop in a thread of its own;
// the callback runs there. Start and Stop from one other thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "PlayerState.h"

class MprisFollower {
public:
	using Callback = std::function<void(const PlayerState&)>;

	// `playerName` ("mpv", or a full bus name) limits following to that
	// player; empty follows any.
	MprisFollower(std::string playerName, Callback callback);
	~MprisFollower();  // stops

	// Connects to the session bus and starts following; false (with the
	// reason on standard error) when there is no session bus.
	bool Start();
	void Stop();

	struct Private;

private:
	std::unique_ptr<Private> fPrivate;
	std::thread fThread;
};

// True when `busName` is the MPRIS name of the player `playerName` names:
// "org.mpris.MediaPlayer2.mpv" and "org.mpris.MediaPlayer2.mpv.instance42"
// for "mpv"; the full name for itself.
bool MatchesPlayerName(const std::string& busName, const std::string& playerName);
