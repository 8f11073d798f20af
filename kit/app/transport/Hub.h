// Hub: the sockets of one process and the one thread that serves them.
//
// It listens on this application's socket (when the process is an
// application), accepts connections of the same user only (SO_PEERCRED;
// other users are refused and logged once per user), connects to other
// applications' sockets on demand, and moves frames (Frame.h) both ways.
// Each connection knows the team (process id) at its other end from the
// kernel, so a reply to a process that serves no socket of its own (a
// command-line tool) goes back over the connection its request came on.
//
// Sending never waits on a slow peer unless the caller allows it: a frame is
// written at once when the socket takes it, and otherwise queued on its
// connection; the transport thread writes the queue out as the peer reads.
// Each connection's queue is bounded. A sender that must not wait (a looper;
// the transport thread itself) gets the connection cut off when the queue is
// over the bound; another thread may wait for room up to its time-out. A
// peer that sends a malformed, oversized or truncated frame is cut off with a
// one-line log; everyone else is served on. A process out of file
// descriptors closes new connections at once (logged once) instead of
// leaving them waiting, and serves them again as descriptors free up.
//
// Threads: Send, Flush, IsConnected and Shutdown may be called from any
// thread. The payload handler runs in the transport thread, one payload at a
// time, in the order the frames arrived on each connection.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "SupportDefs.h"
#include "UniqueFd.h"

namespace kit::transport {

// May the sender wait for room in a full connection queue?
enum class OverflowPolicy { kDisconnect, kWait };

class Hub {
public:
	// Called in the transport thread with each payload and the team it came
	// from. A status other than B_OK cuts that connection off (the peer sent
	// something that is not a message).
	using PayloadHandler = std::function<status_t(team_id peer, std::string_view payload)>;
	// Where a team serves its socket; asked only when a connection is needed.
	using SocketPathOf = std::function<std::string(team_id team)>;

	// Queue bound per connection, in bytes. A frame is always accepted while
	// the queue is below the bound, so one message of any allowed size fits.
	static constexpr size_t kDefaultQueueLimit = 8 * 1024 * 1024;

	Hub(PayloadHandler handler, SocketPathOf socketPath, size_t queueLimit = kDefaultQueueLimit);
	~Hub();
	Hub(const Hub&) = delete;
	Hub& operator=(const Hub&) = delete;

	// Binds and serves `socketPath` (mode 0600). One listening socket at most.
	status_t Listen(const std::string& socketPath);
	void StopListening();

	// Sends one frame to `team`: `frame` holds the 4-byte header followed by
	// the payload (EncodeFrameHeader). Without a connection to that team the
	// hub connects to its socket first, checking that the process there is
	// `team` and of this user. Fails at once when nobody serves there.
	status_t Send(team_id team, std::string frame, bigtime_t timeout, OverflowPolicy policy);

	// Reads `team`'s connection in the calling thread, delivering what comes
	// in, until `done()` holds or `timeout` passes. A thread that waits for
	// a reply uses this to take the reply off the socket itself instead of
	// being woken by the transport thread, which saves a thread switch per
	// round trip. B_BUSY when another thread is reading that connection.
	status_t ReadInline(team_id team, bigtime_t timeout, const std::function<bool()>& done);

	// Whether a connection to (or from) `team` is open.
	bool IsConnected(team_id team) const;
	// The connection that carries what is sent to `team`, while it is open
	// and its peer has not hung up, asked of the socket now rather than of
	// what the transport thread has seen so far: its id, or 0. Ids are never
	// reused, so the same id later means the same connection, and so the
	// same run of the peer's transport.
	uint64_t LiveConnection(team_id team) const;
	// Waits until every frame queued for `team` is written, or the time-out.
	status_t Flush(team_id team, bigtime_t timeout);
	// Writes out what is queued (for at most `flushTimeout`), then closes
	// every socket and ends the transport thread.
	void Shutdown(bigtime_t flushTimeout);

	// Whether the caller is the transport thread (which must never wait).
	bool InTransportThread() const;

private:
	struct Connection;
	using ConnectionRef = std::shared_ptr<Connection>;

	status_t StartThread();
	void Loop();
	void Accept();
	// Out of descriptors (EMFILE, ENFILE): turns one waiting connection away;
	// false when none was waiting (or none could be taken).
	bool TurnAway(int listenFd);
	// Every connection is kept and read, also a second one with the same
	// team (two threads connected at once, or the peer connected to us too):
	// the peer may send over any of them. Sending uses one per team: for a
	// connection this process made while another to that team is open, the
	// open one is returned.
	enum class Origin { kAccepted, kConnected };
	ConnectionRef Adopt(UniqueFd fd, team_id peer, Origin origin);
	void Read(const ConnectionRef& connection);
	// Reads what the socket has into `buffer` and delivers it; false once
	// the connection is closed. Called with the connection's read lock.
	bool ReadChunks(const ConnectionRef& connection, std::span<char> buffer, int chunks);
	// Stops reading a connection whose reader holds a message that cannot be
	// delivered yet; RetryStalled offers it again.
	void Stall(const ConnectionRef& connection);
	void RetryStalled();
	// Sets the epoll events from the connection's state; called with its mutex.
	void UpdateEvents(Connection& connection);
	void WriteQueued(const ConnectionRef& connection);
	void Cut(const ConnectionRef& connection, const char* why);
	void Close(uint64_t id);
	ConnectionRef Find(team_id team) const;
	status_t Connect(team_id team, ConnectionRef* connection);

	PayloadHandler fHandler;
	SocketPathOf fSocketPath;
	const size_t fQueueLimit;

	mutable std::mutex fMutex;                      // guards the maps and fThread/fStopping
	std::map<uint64_t, ConnectionRef> fConnections; // by epoll id
	std::map<team_id, ConnectionRef> fByTeam;       // the one used to send to a team
	std::vector<ConnectionRef> fStalled;            // readers holding a message
	uint64_t fNextId = 3;
	bool fStopping = false;

	UniqueFd fEpoll;
	UniqueFd fWake;   // eventfd: ends epoll_wait for Shutdown
	UniqueFd fListen; // only touched by the transport thread once it runs
	// Held while the process has descriptors to spare: out of them, it is
	// given up for a moment to accept a waiting connection and close it at
	// once, so that the listening socket does not stay readable (and the
	// transport thread busy) with a client that would wait for ever.
	UniqueFd fSpare;            // transport thread only, once it runs
	bool fListenPaused = false; // the listener is out of epoll; guarded by fMutex
	std::string fListenPath;
	std::thread fThread;
	std::atomic<std::thread::id> fThreadId;
	// Transport thread only. Not cleared when made: only the pages that
	// reads have written are resident.
	std::unique_ptr<char[]> fReadBuffer;
};

} // namespace kit::transport
