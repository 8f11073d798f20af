#include "Hub.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <vector>

#include "Frame.h"
#include "Log.h"

namespace kit::transport {

namespace {

constexpr uint64_t kWakeId = 1;
constexpr uint64_t kListenId = 2;
// How much the transport thread reads from one connection before it looks at
// the others again.
constexpr size_t kReadChunk = 256 * 1024;
// The same for a thread that reads its replies itself.
constexpr size_t kInlineReadChunk = 64 * 1024;
constexpr int kReadsPerTurn = 16;
// After the transport thread has had work, and while a thread waits for a
// reply, they look for more without sleeping for this long: an exchange of
// requests and replies then costs no thread wake-up on their side, which is
// most of a round trip's time. Bounded, and only right after activity, so an
// idle process does not spin.
constexpr auto kSpin = std::chrono::microseconds(50);
// How often held messages are offered again while a looper's queue is full.
constexpr int kStalledRetryMs = 1;

using Clock = std::chrono::steady_clock;

// Real time, not the kit's replaceable clock: these waits are for real
// sockets of real processes, which a test's manual clock does not move.
Clock::time_point Deadline(bigtime_t timeout)
{
	if (timeout < 0)
		timeout = 0;
	if (timeout >= INT64_MAX / 2)
		return Clock::time_point::max();
	return Clock::now() + std::chrono::microseconds(timeout);
}

// Waits on `condition` until `done()` holds or the deadline passes.
template <typename Predicate>
bool WaitUntil(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
               Clock::time_point deadline, Predicate done)
{
	if (deadline == Clock::time_point::max()) {
		condition.wait(lock, done);
		return true;
	}
	return condition.wait_until(lock, deadline, done);
}

bool FillAddress(const std::string& path, sockaddr_un* address)
{
	memset(address, 0, sizeof(*address));
	address->sun_family = AF_UNIX;
	if (path.size() >= sizeof(address->sun_path))
		return false;
	memcpy(address->sun_path, path.c_str(), path.size() + 1);
	return true;
}

} // namespace

struct Hub::Connection {
	uint64_t id = 0;
	UniqueFd fd;
	team_id peer = -1;
	FrameReader reader;

	// Held by whoever reads the socket: the transport thread, or a thread
	// waiting for a reply (ReadInline). Guards `reader`.
	std::mutex readMutex;

	std::mutex mutex;                // guards everything below
	std::condition_variable changed; // the queue shrank, or the connection closed
	std::deque<std::string> out;
	size_t outOffset = 0; // bytes of out.front() already written
	size_t queued = 0;    // bytes waiting in out
	bool closed = false;
	bool writeArmed = false;
	bool inlineReader = false; // a waiting thread reads; the transport thread does not
	bool stalled = false;      // its reader holds a message nobody can take yet
};

Hub::Hub(PayloadHandler handler, SocketPathOf socketPath, size_t queueLimit)
    : fHandler(std::move(handler)), fSocketPath(std::move(socketPath)), fQueueLimit(queueLimit),
      fReadBuffer(new char[kReadChunk])
{
}

Hub::~Hub()
{
	Shutdown(0);
}

status_t Hub::StartThread()
{
	// Called with fMutex held.
	if (fThread.joinable())
		return B_OK;
	if (fStopping)
		return B_NO_INIT;
	fEpoll.Reset(epoll_create1(EPOLL_CLOEXEC));
	fWake.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
	if (!fEpoll || !fWake)
		return status_from_errno(errno);
	epoll_event event = {};
	event.events = EPOLLIN;
	event.data.u64 = kWakeId;
	if (epoll_ctl(fEpoll.Get(), EPOLL_CTL_ADD, fWake.Get(), &event) != 0)
		return status_from_errno(errno);
	fThread = std::thread([this] { Loop(); });
	fThreadId = fThread.get_id();
	return B_OK;
}

bool Hub::InTransportThread() const
{
	return std::this_thread::get_id() == fThreadId;
}

status_t Hub::Listen(const std::string& socketPath)
{
	sockaddr_un address;
	if (!FillAddress(socketPath, &address)) {
		Log("cannot serve %s: the path is too long for a socket", socketPath.c_str());
		return B_NAME_TOO_LONG;
	}
	UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
	if (!fd)
		return status_from_errno(errno);
	// A socket file of this process id can only be left over from a process
	// that is gone (the caller holds the registration of this pid).
	unlink(socketPath.c_str());
	if (bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
		return status_from_errno(errno);
	// The directory is private already; the socket is too.
	if (chmod(socketPath.c_str(), 0600) != 0 || listen(fd.Get(), SOMAXCONN) != 0) {
		status_t status = status_from_errno(errno);
		unlink(socketPath.c_str());
		return status;
	}

	std::lock_guard lock(fMutex);
	if (status_t status = StartThread(); status != B_OK)
		return status;
	if (fListen)
		return B_BUSY;
	// Before the listener is watched: from then on only the transport
	// thread touches it.
	fSpare.Reset(open("/dev/null", O_RDONLY | O_CLOEXEC));
	epoll_event event = {};
	event.events = EPOLLIN;
	event.data.u64 = kListenId;
	if (epoll_ctl(fEpoll.Get(), EPOLL_CTL_ADD, fd.Get(), &event) != 0)
		return status_from_errno(errno);
	fListen = std::move(fd);
	fListenPath = socketPath;
	return B_OK;
}

void Hub::StopListening()
{
	std::lock_guard lock(fMutex);
	if (!fListen)
		return;
	epoll_ctl(fEpoll.Get(), EPOLL_CTL_DEL, fListen.Get(), nullptr);
	fListen.Reset();
	fListenPaused = false;
	unlink(fListenPath.c_str());
	fListenPath.clear();
}

Hub::ConnectionRef Hub::Find(team_id team) const
{
	std::lock_guard lock(fMutex);
	auto found = fByTeam.find(team);
	return found == fByTeam.end() ? nullptr : found->second;
}

bool Hub::IsConnected(team_id team) const
{
	ConnectionRef connection = Find(team);
	if (!connection)
		return false;
	std::lock_guard lock(connection->mutex);
	return !connection->closed;
}

uint64_t Hub::LiveConnection(team_id team) const
{
	ConnectionRef connection = Find(team);
	if (!connection)
		return 0;
	std::lock_guard lock(connection->mutex);
	// The descriptor stays open while `closed` is false and the mutex held.
	if (connection->closed)
		return 0;
	// A peer that ended, or stopped serving, has shut its end: the kernel
	// says so at once, before the transport thread gets to it.
	pollfd hangUp{connection->fd.Get(), POLLRDHUP, 0};
	if (poll(&hangUp, 1, 0) != 0)
		return 0;
	return connection->id;
}

Hub::ConnectionRef Hub::Adopt(UniqueFd fd, team_id peer, Origin origin)
{
	auto connection = std::make_shared<Connection>();
	connection->fd = std::move(fd);
	connection->peer = peer;

	std::lock_guard lock(fMutex);
	if (StartThread() != B_OK)
		return nullptr;
	auto existing = fByTeam.find(peer);
	bool existingOpen = false;
	if (existing != fByTeam.end()) {
		std::lock_guard connectionLock(existing->second->mutex);
		existingOpen = !existing->second->closed;
	}
	// The new connection is served even when another thread connected to the
	// same team meanwhile: the peer has accepted it already and may send over
	// it (its replies to this process included), so closing it could lose
	// what the peer wrote to it. What this process sends still goes over the
	// one connection in fByTeam, so messages to one team keep their order.
	connection->id = fNextId++;
	epoll_event event = {};
	event.events = EPOLLIN | EPOLLRDHUP;
	event.data.u64 = connection->id;
	if (epoll_ctl(fEpoll.Get(), EPOLL_CTL_ADD, connection->fd.Get(), &event) != 0)
		return nullptr;
	fConnections[connection->id] = connection;
	if (!existingOpen) {
		fByTeam[peer] = connection;
		return connection;
	}
	return origin == Origin::kConnected ? existing->second : connection;
}

status_t Hub::Connect(team_id team, ConnectionRef* connection)
{
	std::string socketPath = fSocketPath(team);
	if (socketPath.empty())
		return B_BAD_PORT_ID;
	sockaddr_un address;
	if (!FillAddress(socketPath, &address))
		return B_NAME_TOO_LONG;
	UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
	if (!fd)
		return status_from_errno(errno);
	if (connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
		if (errno == EAGAIN)
			return B_BUSY;    // its backlog is full: it does not accept
		return B_BAD_PORT_ID; // nobody serves there
	}
	ucred credentials = {};
	socklen_t length = sizeof(credentials);
	if (getsockopt(fd.Get(), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
		return status_from_errno(errno);
	if (credentials.uid != geteuid() || credentials.pid != team) {
		LogOnce("refused-server:" + socketPath,
		        "not talking to %s: it is served by pid %d of user %u, not by team %d of user %u",
		        socketPath.c_str(), credentials.pid, credentials.uid, team, geteuid());
		return B_PERMISSION_DENIED;
	}
	*connection = Adopt(std::move(fd), team, Origin::kConnected);
	return *connection ? B_OK : B_NO_MEMORY;
}

status_t Hub::Send(team_id team, std::string frame, bigtime_t timeout, OverflowPolicy policy)
{
	if (frame.size() <= kFrameHeaderSize)
		return B_BAD_VALUE;
	ConnectionRef connection = Find(team);
	if (connection) {
		std::lock_guard lock(connection->mutex);
		if (connection->closed)
			connection = nullptr;
	}
	if (!connection) {
		if (status_t status = Connect(team, &connection); status != B_OK)
			return status;
	}
	if (InTransportThread())
		policy = OverflowPolicy::kDisconnect;

	std::unique_lock lock(connection->mutex);
	if (connection->queued >= fQueueLimit) {
		if (policy == OverflowPolicy::kDisconnect) {
			lock.unlock();
			Cut(connection, "it does not read what is sent to it");
			return B_WOULD_BLOCK;
		}
		if (!WaitUntil(connection->changed, lock, Deadline(timeout),
		               [&] { return connection->closed || connection->queued < fQueueLimit; }))
			return B_TIMED_OUT;
	}
	if (connection->closed)
		return B_BAD_PORT_ID;

	size_t offset = 0;
	if (connection->out.empty()) {
		// Nothing waits before this frame: write it now, in this thread.
		while (offset < frame.size()) {
			ssize_t sent = send(connection->fd.Get(), frame.data() + offset, frame.size() - offset,
			                    MSG_NOSIGNAL | MSG_DONTWAIT);
			if (sent > 0) {
				offset += static_cast<size_t>(sent);
				continue;
			}
			if (sent < 0 && errno == EINTR)
				continue;
			if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
				break;
			lock.unlock();
			Cut(connection, nullptr);
			return B_BAD_PORT_ID;
		}
		if (offset == frame.size())
			return B_OK;
	}
	connection->queued += frame.size() - offset;
	if (connection->out.empty())
		connection->outOffset = offset;
	connection->out.push_back(std::move(frame));
	if (!connection->writeArmed) {
		connection->writeArmed = true;
		UpdateEvents(*connection);
	}
	return B_OK;
}

void Hub::UpdateEvents(Connection& connection)
{
	epoll_event event = {};
	uint32_t events = 0;
	if (!connection.inlineReader && !connection.stalled)
		events |= EPOLLIN | EPOLLRDHUP;
	if (connection.writeArmed)
		events |= EPOLLOUT;
	event.events = events;
	event.data.u64 = connection.id;
	epoll_ctl(fEpoll.Get(), EPOLL_CTL_MOD, connection.fd.Get(), &event);
}

status_t Hub::ReadInline(team_id team, bigtime_t timeout, const std::function<bool()>& done)
{
	ConnectionRef connection = Find(team);
	if (!connection || InTransportThread())
		return B_BAD_PORT_ID;
	std::unique_lock readLock(connection->readMutex, std::try_to_lock);
	if (!readLock.owns_lock())
		return B_BUSY;
	{
		std::lock_guard lock(connection->mutex);
		if (connection->closed)
			return B_BAD_PORT_ID;
		connection->inlineReader = true;
		UpdateEvents(*connection);
	}
	// Not cleared, like the transport thread's.
	thread_local std::unique_ptr<char[]> storage(new char[kInlineReadChunk]);
	const std::span<char> buffer(storage.get(), kInlineReadChunk);
	auto deadline = Deadline(timeout);
	auto spinUntil = Clock::now() + kSpin;
	bool open = true;
	status_t status = B_OK;
	while (open && !done()) {
		auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
		if (left.count() <= 0) {
			status = B_TIMED_OUT;
			break;
		}
		timespec wait = {static_cast<time_t>(left.count() / 1'000'000),
		                 static_cast<long>(left.count() % 1'000'000) * 1000};
		if (Clock::now() < spinUntil) {
			wait = {0, 0};
			sched_yield();
		}
		pollfd entry = {connection->fd.Get(), POLLIN | POLLRDHUP, 0};
		int ready = ppoll(&entry, 1, &wait, nullptr);
		if (ready < 0 && errno != EINTR)
			break;
		if (ready > 0)
			open = ReadChunks(connection, buffer, 1);
		// A held message is the transport thread's to offer again; what
		// follows it waits, so there is nothing more to read here.
		if (connection->reader.IsPaused())
			break;
	}
	std::lock_guard lock(connection->mutex);
	connection->inlineReader = false;
	if (connection->closed) {
		// Closed while this thread read it: the descriptor was left for us.
		connection->fd.Reset();
		return B_BAD_PORT_ID;
	}
	UpdateEvents(*connection);
	return open ? status : B_BAD_PORT_ID;
}

status_t Hub::Flush(team_id team, bigtime_t timeout)
{
	ConnectionRef connection = Find(team);
	if (!connection)
		return B_BAD_PORT_ID;
	std::unique_lock lock(connection->mutex);
	if (!WaitUntil(connection->changed, lock, Deadline(timeout),
	               [&] { return connection->closed || connection->queued == 0; }))
		return B_TIMED_OUT;
	return connection->queued == 0 ? B_OK : B_BAD_PORT_ID;
}

void Hub::Cut(const ConnectionRef& connection, const char* why)
{
	{
		std::lock_guard lock(connection->mutex);
		if (connection->closed)
			return;
		connection->closed = true;
		if (why) {
			Log("dropped the connection with team %d: %s (%zu bytes were waiting)",
			    connection->peer, why, connection->queued);
		}
		connection->out.clear();
		connection->queued = 0;
		// The transport thread sees the hang-up and closes the descriptor;
		// closing it here could hand its number to a new socket while the
		// thread still polls it.
		shutdown(connection->fd.Get(), SHUT_RDWR);
		connection->changed.notify_all();
	}
	std::lock_guard lock(fMutex);
	auto found = fByTeam.find(connection->peer);
	if (found == fByTeam.end() || found->second != connection)
		return;
	fByTeam.erase(found);
	// Another open connection with the same team (it connected twice) now
	// carries what is sent to it.
	for (auto& [id, other] : fConnections) {
		if (other != connection && other->peer == connection->peer) {
			std::lock_guard otherLock(other->mutex);
			if (!other->closed) {
				fByTeam[other->peer] = other;
				break;
			}
		}
	}
}

void Hub::Close(uint64_t id)
{
	ConnectionRef connection;
	{
		std::lock_guard lock(fMutex);
		auto found = fConnections.find(id);
		if (found == fConnections.end())
			return;
		connection = found->second;
		fConnections.erase(found);
		epoll_ctl(fEpoll.Get(), EPOLL_CTL_DEL, connection->fd.Get(), nullptr);
	}
	Cut(connection, nullptr);
	// Nobody writes to a closed connection, so the descriptor can go, unless
	// a thread waiting for a reply is reading it: that one closes it.
	{
		std::lock_guard lock(connection->mutex);
		if (!connection->inlineReader)
			connection->fd.Reset();
	}
	// A descriptor is free again: take the spare back, and listen again if
	// the listener was set aside for want of one.
	if (!fSpare && InTransportThread())
		fSpare.Reset(open("/dev/null", O_RDONLY | O_CLOEXEC));
	std::lock_guard lock(fMutex);
	if (fListenPaused && fListen) {
		epoll_event event = {};
		event.events = EPOLLIN;
		event.data.u64 = kListenId;
		epoll_ctl(fEpoll.Get(), EPOLL_CTL_ADD, fListen.Get(), &event);
		fListenPaused = false;
	}
}

void Hub::Accept()
{
	for (;;) {
		int listenFd;
		{
			std::lock_guard lock(fMutex);
			listenFd = fListen.Get();
		}
		if (listenFd < 0)
			return;
		UniqueFd fd(accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
		if (!fd) {
			if (errno == EINTR || errno == ECONNABORTED)
				continue;
			if (errno == EMFILE || errno == ENFILE) {
				LogOnce("accept-descriptors",
				        "out of file descriptors (%s): new connections are closed until some "
				        "are free",
				        strerror(errno));
				// The kernel says EMFILE before it looks for a waiting
				// client: go on only while there was one to turn away.
				if (!TurnAway(listenFd))
					return;
				continue;
			}
			if (errno != EAGAIN && errno != EWOULDBLOCK)
				LogOnce("accept", "cannot accept connections: %s", strerror(errno));
			return;
		}
		ucred credentials = {};
		socklen_t length = sizeof(credentials);
		if (getsockopt(fd.Get(), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
			continue;
		if (credentials.uid != geteuid()) {
			LogOnce("refused-user:" + std::to_string(credentials.uid),
			        "refused a connection from user %u (pid %d): only user %u is served",
			        credentials.uid, credentials.pid, geteuid());
			continue;
		}
		Adopt(std::move(fd), credentials.pid, Origin::kAccepted);
	}
}

bool Hub::TurnAway(int listenFd)
{
	if (fSpare) {
		fSpare.Reset();
		UniqueFd turnedAway(accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC));
		const bool one = turnedAway.IsValid();
		turnedAway.Reset(); // the client sees the connection end
		fSpare.Reset(open("/dev/null", O_RDONLY | O_CLOEXEC));
		if (fSpare)
			return one;
	}
	// No descriptor to spare even for that: stop watching the listener
	// until a connection closes (Close), so that the thread does not spin.
	std::lock_guard lock(fMutex);
	if (!fListenPaused && fListen) {
		epoll_ctl(fEpoll.Get(), EPOLL_CTL_DEL, fListen.Get(), nullptr);
		fListenPaused = true;
	}
	return false;
}

void Hub::Stall(const ConnectionRef& connection)
{
	{
		std::lock_guard lock(connection->mutex);
		connection->stalled = true;
		UpdateEvents(*connection);
	}
	{
		std::lock_guard lock(fMutex);
		fStalled.push_back(connection);
	}
	uint64_t one = 1;
	(void)!write(fWake.Get(), &one, sizeof(one));
}

void Hub::RetryStalled()
{
	std::vector<ConnectionRef> stalled;
	{
		std::lock_guard lock(fMutex);
		stalled.swap(fStalled);
	}
	// The peers that hold back least go first: a client with one request
	// waiting is not served only after every flooding peer had its turn at
	// the room a busy looper makes (each of them would fill it again).
	struct Turn {
		ConnectionRef connection;
		std::unique_lock<std::mutex> readLock;
		size_t heldBytes;
	};
	std::vector<Turn> turns;
	turns.reserve(stalled.size());
	for (const ConnectionRef& connection : stalled) {
		std::unique_lock readLock(connection->readMutex, std::try_to_lock);
		if (!readLock.owns_lock()) {
			std::lock_guard lock(fMutex);
			fStalled.push_back(connection);
			continue;
		}
		size_t held = connection->reader.HeldBytes();
		turns.push_back(Turn{connection, std::move(readLock), held});
	}
	std::stable_sort(turns.begin(), turns.end(),
	                 [](const Turn& a, const Turn& b) { return a.heldBytes < b.heldBytes; });
	for (Turn& turn : turns) {
		const ConnectionRef& connection = turn.connection;
		team_id peer = connection->peer;
		status_t status = connection->reader.Resume(
		        [&](std::string_view payload) { return fHandler(peer, payload); });
		if (status == B_WOULD_BLOCK) {
			std::lock_guard lock(fMutex);
			fStalled.push_back(connection);
			continue;
		}
		if (status != B_OK) {
			Log("dropped the connection with team %d: it sent a malformed message (%s)", peer,
			    status_text(status));
			Close(connection->id);
			continue;
		}
		std::lock_guard lock(connection->mutex);
		connection->stalled = false;
		if (!connection->closed)
			UpdateEvents(*connection);
	}
}

void Hub::Read(const ConnectionRef& connection)
{
	// A thread waiting for a reply may be reading this connection itself;
	// its epoll events are off meanwhile.
	std::unique_lock readLock(connection->readMutex, std::try_to_lock);
	if (readLock.owns_lock())
		ReadChunks(connection, std::span<char>(fReadBuffer.get(), kReadChunk), kReadsPerTurn);
}

bool Hub::ReadChunks(const ConnectionRef& connection, std::span<char> buffer, int chunks)
{
	team_id peer = connection->peer;
	bool refused = false;
	auto deliver = [&](std::string_view payload) {
		status_t status = fHandler(peer, payload);
		refused = status != B_OK;
		return status;
	};
	// A reader that holds a message reads nothing more until it is taken.
	if (connection->reader.IsPaused())
		return true;
	for (int turn = 0; turn < chunks; turn++) {
		ssize_t got = recv(connection->fd.Get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
		if (got < 0) {
			if (errno == EINTR)
				continue;
			if (errno == EAGAIN || errno == EWOULDBLOCK)
				return true;
			Close(connection->id);
			return false;
		}
		if (got == 0) {
			bool cutHere;
			{
				std::lock_guard lock(connection->mutex);
				cutHere = connection->closed;
			}
			if (!cutHere && !connection->reader.AtFrameBoundary()) {
				const FrameReader& reader = connection->reader;
				if (reader.AnnouncedLength() == 0)
					Log("dropped the connection with team %d: it ended in the middle of a frame "
					    "header (%zu of %zu bytes)",
					    peer, reader.BufferedBytes(), kFrameHeaderSize);
				else
					Log("dropped the connection with team %d: it ended in the middle of a message "
					    "(%zu of %zu bytes)",
					    peer, reader.BufferedBytes(), reader.AnnouncedLength());
			}
			Close(connection->id);
			return false;
		}
		status_t status = connection->reader.Feed(
		        std::string_view(buffer.data(), static_cast<size_t>(got)), deliver);
		if (status == B_WOULD_BLOCK) {
			// A looper's queue is full: read no more from this peer until it
			// has room (the peer's own queue then fills, and it waits or is
			// cut off by its own rules). The transport thread offers the
			// held message again.
			Stall(connection);
			return true;
		}
		if (status != B_OK) {
			if (refused)
				Log("dropped the connection with team %d: it sent a malformed message (%s)", peer,
				    status_text(status));
			else if (status == B_BUFFER_OVERFLOW)
				Log("dropped the connection with team %d: it sent a message over the limit of "
				    "%zu bytes",
				    peer, kMaxFramePayload);
			else
				Log("dropped the connection with team %d: it sent an empty frame", peer);
			Close(connection->id);
			return false;
		}
		if (static_cast<size_t>(got) < buffer.size())
			return true;
	}
	return true;
}

void Hub::WriteQueued(const ConnectionRef& connection)
{
	std::unique_lock lock(connection->mutex);
	while (!connection->out.empty()) {
		std::string& front = connection->out.front();
		ssize_t sent = send(connection->fd.Get(), front.data() + connection->outOffset,
		                    front.size() - connection->outOffset, MSG_NOSIGNAL | MSG_DONTWAIT);
		if (sent < 0) {
			if (errno == EINTR)
				continue;
			if (errno == EAGAIN || errno == EWOULDBLOCK)
				break;
			lock.unlock();
			Close(connection->id);
			return;
		}
		connection->outOffset += static_cast<size_t>(sent);
		connection->queued -= static_cast<size_t>(sent);
		if (connection->outOffset == front.size()) {
			connection->out.pop_front();
			connection->outOffset = 0;
		}
	}
	if (connection->out.empty() && connection->writeArmed) {
		connection->writeArmed = false;
		UpdateEvents(*connection);
	}
	connection->changed.notify_all();
}

void Hub::Loop()
{
	epoll_event events[64];
	Clock::time_point spinUntil;
	for (;;) {
		bool spinning = Clock::now() < spinUntil;
		if (spinning)
			sched_yield(); // a thread that has work on this processor goes first
		bool anyStalled;
		{
			std::lock_guard lock(fMutex);
			anyStalled = !fStalled.empty();
		}
		int count = epoll_wait(fEpoll.Get(), events, 64,
		                       spinning     ? 0
		                       : anyStalled ? kStalledRetryMs
		                                    : -1);
		if (anyStalled)
			RetryStalled();
		if (count > 0)
			spinUntil = Clock::now() + kSpin;
		if (count < 0) {
			if (errno == EINTR)
				continue;
			LogOnce("epoll", "the transport thread stops: %s", strerror(errno));
			return;
		}
		for (int i = 0; i < count; i++) {
			uint64_t id = events[i].data.u64;
			if (id == kWakeId) {
				uint64_t count;
				(void)!read(fWake.Get(), &count, sizeof(count));
				std::lock_guard lock(fMutex);
				if (fStopping)
					return;
				continue;
			}
			if (id == kListenId) {
				Accept();
				continue;
			}
			ConnectionRef connection;
			{
				std::lock_guard lock(fMutex);
				auto found = fConnections.find(id);
				if (found != fConnections.end())
					connection = found->second;
			}
			if (!connection)
				continue;
			uint32_t flags = events[i].events;
			if (flags & EPOLLOUT)
				WriteQueued(connection);
			if (flags & (EPOLLIN | EPOLLHUP | EPOLLERR | EPOLLRDHUP))
				Read(connection);
		}
	}
}

void Hub::Shutdown(bigtime_t flushTimeout)
{
	if (InTransportThread()) {
		// The loop cannot wait for itself; a handler must post, not stop.
		LogOnce("shutdown-in-loop", "the transport cannot be stopped from its own thread");
		return;
	}
	StopListening();
	std::vector<ConnectionRef> connections;
	{
		std::lock_guard lock(fMutex);
		for (auto& [id, connection] : fConnections)
			connections.push_back(connection);
	}
	auto deadline = Deadline(flushTimeout);
	for (const ConnectionRef& connection : connections) {
		std::unique_lock lock(connection->mutex);
		WaitUntil(connection->changed, lock, deadline,
		          [&] { return connection->closed || connection->queued == 0; });
	}
	{
		std::lock_guard lock(fMutex);
		if (!fThread.joinable())
			return;
		fStopping = true;
		uint64_t one = 1;
		if (write(fWake.Get(), &one, sizeof(one)) < 0) {
			// An eventfd counter cannot overflow from one write.
		}
	}
	fThread.join();
	for (const ConnectionRef& connection : connections)
		Close(connection->id);
	// The hub can serve again (a process may make a new application object).
	std::lock_guard lock(fMutex);
	fConnections.clear();
	fByTeam.clear();
	fStalled.clear();
	fEpoll.Reset();
	fWake.Reset();
	fThreadId = std::thread::id();
	fStopping = false;
}

} // namespace kit::transport
