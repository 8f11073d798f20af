// PlayerState: one moment of the MPRIS player that the host follows: is
// there one, is it playing, its current track, its position (measured at a
// time of the kit's clock) and its playback rate. A plain value, copied
// from the D-Bus thread into the playlist.
#pragma once

#include <SupportDefs.h>

#include "TrackMetadata.h"

struct PlayerState {
	bool present = false;     // a player is on the bus
	bool playing = false;     // its PlaybackStatus is "Playing"
	std::string busName;      // e.g. "org.mpris.MediaPlayer2.mpv"
	TrackMetadata track;
	long long positionUs = 0;  // the player's position at `positionTime`
	bigtime_t positionTime = 0;  // kit clock, microseconds
	double rate = 1.0;         // playback rate (1.0 normal speed)

	bool operator==(const PlayerState&) const = default;
};
