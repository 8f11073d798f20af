// BellwetherSender: the working part of the player plug-in. A looper of its
// own that holds the player's controller and its first playlist; while
// started (SendMessages(true)) a runner ticks it every two seconds, and each
// tick sends the track now playing to Bellwether as one progress notice,
// always with the same "messageID", so the server keeps one notice for the
// player and updates it in place.
//
// Threads: constructed in the player's thread that creates the plug-in
// instance; ticks run in the sender's own thread; SendMessages runs in the
// player's threads (show, hide) and is the only code that touches the
// runner until the destructor deletes it.
#pragma once

#include <Looper.h>
#include <MessageRunner.h>

#include "PlaylistPtr.h"

class SoundPlayController;
class BString;

class BellwetherSender : public BLooper {
public:
	explicit BellwetherSender(SoundPlayController* controller);
	virtual ~BellwetherSender();

	virtual void MessageReceived(BMessage* message);

	// true: tick every two seconds from now on (nothing when ticking already);
	// false: no more ticks (nothing when not ticking).
	void SendMessages(bool send);

	// The tick's period, microseconds.
	static constexpr bigtime_t kTickInterval = 2'000'000;
	// The "messageID" of every notice, so each replaces the one before.
	static constexpr const char* kMessageID = "SP-BWGateway";

private:
	// Reads the current item and sends its notice; the playlist is locked.
	void SendNowPlaying();

	SoundPlayController* fController;  // the player's; not owned
	BMessageRunner* fRunner = nullptr;   // owned; null while not ticking
	PlaylistPtr fPlaylist;               // the controller's playlist at index 0
};

// "m:ss / m:ss" of a position and a length in whole seconds; minutes are not
// limited to 59 (75:03) and there is no hours field.
BString FormatTimes(int32 positionSeconds, int32 lengthSeconds);
