// The bridge's way to the Bellwether server: sends notification messages
// and removal requests to it by signature, and has the roster start it
// (with the message) when it is not running.
//
// Threads: one thread at a time (the bridge's D-Bus thread).
#pragma once

#include <Message.h>
#include <Messenger.h>

namespace notifyd {

class ServerLink {
public:
	// Sends without waiting for the server's answer (which goes to the
	// application and is dropped there): the server takes a burst of
	// notices in one go, re-stacking and drawing once. Messages reach it in
	// the order sent. B_OK, or why the server could not be reached; a
	// server that takes nothing for kSendTimeout counts as unreachable.
	status_t Send(BMessage* message);

	static constexpr bigtime_t kSendTimeout = 5'000'000; // microseconds

private:
	BMessenger fServer;
};

} // namespace notifyd
