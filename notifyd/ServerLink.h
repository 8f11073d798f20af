// The bridge's way to the Bellwether server: sends notification messages
// and removal requests to it by signature, without waiting for its answers
// (they go to the application, which counts them): the server takes a
// burst of notices in one go, re-stacking and drawing once. Messages reach
// the server in the order sent.
//
// When the server is not running, the roster starts it and hands it the
// messages once it serves. Until the server has answered every message sent
// that way, later ones go the same way, queued behind them: a direct send
// could overtake messages the roster still holds.
//
// Threads: Send from one thread at a time (the bridge's D-Bus thread);
// Answered from any thread.
#pragma once

#include <atomic>

#include <Message.h>
#include <Messenger.h>

namespace notifyd {

class ServerLink {
public:
	// B_OK, or why the server could not be reached; a server that takes
	// nothing for kSendTimeout counts as unreachable.
	status_t Send(BMessage* message);

	// The server answered one message.
	void Answered() { fAnswered.fetch_add(1, std::memory_order_release); }

	static constexpr bigtime_t kSendTimeout = 5'000'000; // microseconds

private:
	status_t SendThroughRoster(BMessage* message);

	BMessenger fServer;
	bool fThroughRoster = false;
	int64 fRouted = 0;              // messages sent through the roster since it started the server
	int64 fAnsweredBefore = 0;      // answers counted when it did
	std::atomic<int64> fAnswered{0}; // answers from the server, ever
};

} // namespace notifyd
