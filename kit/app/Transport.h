// The seam between in-process messaging (BMessage, BLooper, BMessenger) and
// the socket transport that carries messages between processes
// (kit/app/transport). Internal to the kit.
//
// A message crossing processes travels flattened; its delivery information
// (target port and handler tokens, return address, whether the sender
// waits, whether it is a reply) is part of the flattened form, so the
// receiving process can deliver it with DeliverLocal and answer it with
// SendReply like any local message.
//
// Threads: TransportSend may be called from any thread and never blocks on a
// slow peer (messages are buffered per connection with a bound). The
// transport calls DeliverLocal from its own thread.
#pragma once

#include <memory>
#include <string>

#include "Message.h"
#include "SupportDefs.h"

namespace kit {

// The port token that names "the application's looper" of a team, for
// messengers made by signature.
enum { kApplicationPortToken = 0 };

// --- implemented by the transport ---------------------------------------

// Serves this process's socket as the application `signature` with `flags`
// (B_EXCLUSIVE_LAUNCH, B_BACKGROUND_APP, ...). For an exclusive
// application that already runs, hands it this process's command line
// (B_ARGV_RECEIVED with "argc", "argv" and "cwd") and returns
// B_ALREADY_RUNNING; the caller then exits with status 0. When the runtime
// directory is refused (another user's, a symbolic link, a plain file), says
// in `problem` which directory and why: an application that cannot serve
// there can be reached by nobody and cannot keep its launch exclusive.
status_t TransportServe(const char* signature, uint32 flags, int argc, const char* const* argv,
                        std::string* problem = nullptr);

// Stops serving (the application quits).
void TransportStop();

// Removes this process's socket and registration files at once, for a
// process about to end without unwinding (its display went away). Safe to
// call from any thread; nothing else is stopped.
void TransportAbandon();

// The team of the running application with that signature, or a negative
// error (B_BAD_TEAM_ID when none runs).
team_id TransportFindTeam(const char* signature);

// Whether a process of that team serves a socket.
bool TransportTeamIsAlive(team_id team);

// Carries `message` (delivery fields already set: target port and handler
// tokens, return address) to `team`. Fails at once when the team does not
// run or the connection is gone; never waits for a slow reader beyond
// `timeout`.
status_t TransportSend(team_id team, const BMessage& message, bigtime_t timeout);

// --- implemented by the messaging core -----------------------------------

// Delivers a message that arrived from another process to the local port its
// delivery fields name. Messages for ports that are gone are dropped (a
// waiting sender gets B_NO_REPLY where the kit can tell it). It never waits
// for room: a full queue takes the message beyond its capacity up to a hard
// bound (kit::Port::kOverflowAllowance), past which it is refused with
// B_WOULD_BLOCK.
status_t DeliverLocal(std::unique_ptr<BMessage> message);

// The command line of this process (from /proc/self/cmdline), for
// BApplication.
int ProcessArgc();
const char* const* ProcessArgv();

}  // namespace kit
