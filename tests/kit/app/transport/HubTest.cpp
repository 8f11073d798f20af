// The socket hub with raw frames: delivery both ways over one connection,
// big messages, peers that send garbage, peers that never read, peers held
// back by a full looper, and peers of another user.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "transport/Frame.h"
#include "transport/Hub.h"
#include "transport/RuntimeDirectory.h"
#include "transport/TeamRegistry.h"

using namespace kit::transport;

namespace {

std::string Framed(const std::string& payload)
{
	char header[kFrameHeaderSize];
	EncodeFrameHeader(payload.size(), header);
	return std::string(header, kFrameHeaderSize) + payload;
}

// Payloads a hub received, for a test to wait on.
class Mailbox {
public:
	status_t Put(team_id peer, std::string_view payload)
	{
		std::lock_guard lock(fMutex);
		fPeers.push_back(peer);
		fPayloads.emplace_back(payload);
		fChanged.notify_all();
		return payload == "refuse" ? B_BAD_DATA : B_OK;
	}
	bool WaitFor(size_t count)
	{
		std::unique_lock lock(fMutex);
		return fChanged.wait_for(lock, std::chrono::seconds(20),
		                         [&] { return fPayloads.size() >= count; });
	}
	std::string At(size_t index)
	{
		std::lock_guard lock(fMutex);
		return fPayloads.at(index);
	}
	size_t Count()
	{
		std::lock_guard lock(fMutex);
		return fPayloads.size();
	}
	team_id PeerAt(size_t index)
	{
		std::lock_guard lock(fMutex);
		return fPeers.at(index);
	}

private:
	std::mutex fMutex;
	std::condition_variable fChanged;
	std::deque<std::string> fPayloads;
	std::deque<team_id> fPeers;
};

// A looper's queue as the transport sees it: while it has no room it refuses
// each payload (B_WOULD_BLOCK, "not now"), and notes which it refused.
class Gate {
public:
	status_t Offer(std::string_view payload)
	{
		std::lock_guard lock(fMutex);
		if (fRoom == 0) {
			fRefused.emplace(payload);
			NoteRound(std::string(payload));
			fChanged.notify_all();
			return B_WOULD_BLOCK;
		}
		fRoom--;
		fTaken.emplace_back(payload);
		fChanged.notify_all();
		return B_OK;
	}
	void Open(int room)
	{
		std::lock_guard lock(fMutex);
		fRoom += room;
	}
	// Room that comes free between two rounds in which the transport offers
	// each held payload again: once `first` has been refused, the round
	// after it ends when every payload of `round` has been refused once
	// more, and the room is there for the next round's first offer.
	void OpenAfterNextRound(const std::string& first, std::set<std::string> round, int room)
	{
		std::lock_guard lock(fMutex);
		fTrigger = first;
		fRound = std::move(round);
		fRoundRoom = room;
	}
	bool WaitRefused(const std::string& payload)
	{
		std::unique_lock lock(fMutex);
		return fChanged.wait_for(lock, std::chrono::seconds(20),
		                         [&] { return fRefused.count(payload) > 0; });
	}
	bool WaitTaken(size_t count)
	{
		std::unique_lock lock(fMutex);
		return fChanged.wait_for(lock, std::chrono::seconds(20),
		                         [&] { return fTaken.size() >= count; });
	}
	std::vector<std::string> Taken()
	{
		std::lock_guard lock(fMutex);
		return fTaken;
	}

private:
	// Called with fMutex for each refused payload.
	void NoteRound(const std::string& payload)
	{
		if (!fTriggered) {
			fTriggered = !fTrigger.empty() && payload == fTrigger;
			return;
		}
		if (fRound.erase(payload) > 0 && fRound.empty()) {
			fRoom += fRoundRoom;
			fRoundRoom = 0;
		}
	}

	std::mutex fMutex;
	std::condition_variable fChanged;
	int fRoom = 0;
	std::set<std::string> fRefused;
	std::vector<std::string> fTaken;
	std::string fTrigger;
	bool fTriggered = false;
	std::set<std::string> fRound;
	int fRoundRoom = 0;
};

class HubTest : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_EQ(RuntimeDirectory(&fDirectory), B_OK);
		fPath = TeamSocketPath(fDirectory, getpid());
		ASSERT_EQ(fServer.Listen(fPath), B_OK);
	}

	// A raw socket to the server (or to the socket at `path`), as a hostile
	// or broken peer has.
	int RawClient(const std::string& path = std::string())
	{
		int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
		sockaddr_un address = {};
		address.sun_family = AF_UNIX;
		strcpy(address.sun_path, (path.empty() ? fPath : path).c_str());
		EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
		return fd;
	}

	// True when the other end closes the socket (within a bound).
	static bool SeesHangUp(int fd)
	{
		char buffer[256];
		for (;;) {
			pollfd entry = {fd, POLLIN, 0};
			if (poll(&entry, 1, 20000) != 1)
				return false;
			ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
			if (got <= 0)
				return true;
		}
	}

	void ExpectServedStill()
	{
		Mailbox replies;
		Hub client(
		        [&](team_id peer, std::string_view payload) { return replies.Put(peer, payload); },
		        ToServer());
		size_t before = fReceived.Count();
		ASSERT_EQ(client.Send(getpid(), Framed("still there?"), B_INFINITE_TIMEOUT,
		                      OverflowPolicy::kWait),
		          B_OK);
		ASSERT_TRUE(fReceived.WaitFor(before + 1));
	}

	Hub::SocketPathOf ToServer()
	{
		return [this](team_id) { return fPath; };
	}

	std::string fDirectory;
	std::string fPath;
	Mailbox fReceived;
	// Its peers serve no socket: replies can only go back over the
	// connections they made.
	Hub fServer{
	        [this](team_id peer, std::string_view payload) { return fReceived.Put(peer, payload); },
	        [this](team_id) { return fDirectory + "/nobody.sock"; }};
};

TEST_F(HubTest, RepliesGoBackOverTheConnectionTheRequestCameOn)
{
	Mailbox replies;
	Hub client([&](team_id peer, std::string_view payload) { return replies.Put(peer, payload); },
	           ToServer());
	ASSERT_EQ(client.Send(getpid(), Framed("ping"), B_INFINITE_TIMEOUT, OverflowPolicy::kWait),
	          B_OK);
	ASSERT_TRUE(fReceived.WaitFor(1));
	EXPECT_EQ(fReceived.At(0), "ping");
	EXPECT_EQ(fReceived.PeerAt(0), getpid()); // from the kernel, not from the peer
	EXPECT_TRUE(fServer.IsConnected(getpid()));

	// The client serves no socket: the reply can only travel over the
	// accepted connection.
	ASSERT_EQ(
	        fServer.Send(getpid(), Framed("pong"), B_INFINITE_TIMEOUT, OverflowPolicy::kDisconnect),
	        B_OK);
	ASSERT_TRUE(replies.WaitFor(1));
	EXPECT_EQ(replies.At(0), "pong");
}

TEST_F(HubTest, BigMessagesTravelWholeAndInOrder)
{
	Hub client([](team_id, std::string_view) { return B_OK; }, ToServer());
	// The largest payload a frame may carry.
	std::string big(kMaxFramePayload, '\0');
	for (size_t i = 0; i < big.size(); i += 4096)
		big[i] = static_cast<char>(i / 4096);
	ASSERT_EQ(client.Send(getpid(), Framed("before"), B_INFINITE_TIMEOUT, OverflowPolicy::kWait),
	          B_OK);
	ASSERT_EQ(client.Send(getpid(), Framed(big), B_INFINITE_TIMEOUT, OverflowPolicy::kWait), B_OK);
	ASSERT_EQ(client.Send(getpid(), Framed("after"), B_INFINITE_TIMEOUT, OverflowPolicy::kWait),
	          B_OK);
	ASSERT_TRUE(fReceived.WaitFor(3));
	EXPECT_EQ(fReceived.At(0), "before");
	EXPECT_TRUE(fReceived.At(1) == big);
	EXPECT_EQ(fReceived.At(2), "after");
}

TEST_F(HubTest, SendingToNobodyFailsAtOnce)
{
	Hub client([](team_id, std::string_view) { return B_OK; },
	           [this](team_id team) {
		           return team == getpid() + 1 ? fPath : TeamSocketPath(fDirectory, team);
	           });
	EXPECT_EQ(client.Send(424242, Framed("x"), B_INFINITE_TIMEOUT, OverflowPolicy::kWait),
	          B_BAD_PORT_ID);
	// A socket there, but served by another process than the one named.
	EXPECT_EQ(client.Send(getpid() + 1, Framed("x"), B_INFINITE_TIMEOUT, OverflowPolicy::kWait),
	          B_PERMISSION_DENIED);
}

struct Garbage {
	const char* name;
	std::string bytes;
	bool closeWriting; // end the stream after the bytes
	const char* log;
};

void PrintTo(const Garbage& garbage, std::ostream* out)
{
	*out << garbage.name;
}

class HubGarbage : public HubTest, public testing::WithParamInterface<Garbage> {};

TEST_P(HubGarbage, CutsThePeerOffAndServesTheNext)
{
	int fd = RawClient();
	testing::internal::CaptureStderr();
	const Garbage& garbage = GetParam();
	ASSERT_EQ(send(fd, garbage.bytes.data(), garbage.bytes.size(), MSG_NOSIGNAL),
	          static_cast<ssize_t>(garbage.bytes.size()));
	if (garbage.closeWriting)
		shutdown(fd, SHUT_WR);
	EXPECT_TRUE(SeesHangUp(fd));
	close(fd);
	std::string log = testing::internal::GetCapturedStderr();
	EXPECT_NE(log.find(garbage.log), std::string::npos) << log;
	EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
	ExpectServedStill();
}

INSTANTIATE_TEST_SUITE_P(
        Peers, HubGarbage,
        testing::Values(Garbage{"EmptyFrame", std::string(4, '\0'), false, "empty frame"},
                        Garbage{"Oversized", std::string("\x01\x00\x00\x05", 4), false,
                                "over the limit"},
                        Garbage{"Truncated", std::string("\x64\x00\x00\x00", 4) + "0123456789",
                                true, "middle of a message (10 of 100 bytes)"},
                        Garbage{"NotAMessage", Framed("ok") + Framed("refuse"), false,
                                "malformed message"}),
        [](const testing::TestParamInfo<Garbage>& info) { return info.param.name; });

TEST_F(HubTest, APeerWithOneRequestGoesBeforeAFloodWhenRoomFrees)
{
	// Both peers are held back by a full looper: one with a hundred messages
	// behind its first, held since before the other came with its single
	// request. The first room goes to the single request, so that a flood
	// does not make another client wait for every turn it takes; the flood
	// then follows in its order.
	Gate gate;
	Hub server([&](team_id, std::string_view payload) { return gate.Offer(payload); },
	           [this](team_id) { return fDirectory + "/nobody.sock"; });
	const std::string path = fDirectory + "/gated.sock";
	ASSERT_EQ(server.Listen(path), B_OK);
	constexpr int kFlood = 100;
	std::string frames;
	for (int i = 0; i < kFlood; i++)
		frames += Framed("flood " + std::to_string(i));
	int flood = RawClient(path);
	ASSERT_EQ(send(flood, frames.data(), frames.size(), MSG_NOSIGNAL),
	          static_cast<ssize_t>(frames.size()));
	ASSERT_TRUE(gate.WaitRefused("flood 0"));
	// One message's room frees between two rounds of offers (the first
	// refusal of the request comes from reading it, before any round).
	gate.OpenAfterNextRound("request", {"request", "flood 0"}, 1);
	int single = RawClient(path);
	const std::string request = Framed("request");
	ASSERT_EQ(send(single, request.data(), request.size(), MSG_NOSIGNAL),
	          static_cast<ssize_t>(request.size()));
	ASSERT_TRUE(gate.WaitTaken(1));
	EXPECT_EQ(gate.Taken().at(0), "request");
	gate.Open(kFlood);
	ASSERT_TRUE(gate.WaitTaken(kFlood + 1));
	std::vector<std::string> taken = gate.Taken();
	for (int i = 0; i < kFlood; i++)
		EXPECT_EQ(taken.at(i + 1), "flood " + std::to_string(i));
	close(single);
	close(flood);
}

TEST_F(HubTest, APeerThatNeverReadsIsCutOffInsteadOfBlockingTheSender)
{
	// A socket that is listened on but never read: the kernel takes the
	// connection and some bytes, then nothing more.
	std::string path = fDirectory + "/stuck.sock";
	int stuck = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_un address = {};
	address.sun_family = AF_UNIX;
	strcpy(address.sun_path, path.c_str());
	ASSERT_EQ(bind(stuck, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
	ASSERT_EQ(listen(stuck, 4), 0);

	constexpr size_t kLimit = 1024 * 1024;
	Hub sender([](team_id, std::string_view) { return B_OK; }, [&](team_id) { return path; },
	           kLimit);
	std::string chunk = Framed(std::string(256 * 1024, 'x'));
	testing::internal::CaptureStderr();
	// The pid check does not apply to this raw socket; aim at our own team.
	status_t status = B_OK;
	int sent = 0;
	for (; sent < 1000 && status == B_OK; sent++)
		status = sender.Send(getpid(), chunk, 0, OverflowPolicy::kDisconnect);
	std::string log = testing::internal::GetCapturedStderr();
	EXPECT_EQ(status, B_WOULD_BLOCK);
	EXPECT_GE(sent * chunk.size(), kLimit);
	EXPECT_NE(log.find("does not read"), std::string::npos) << log;
	EXPECT_FALSE(sender.IsConnected(getpid()));

	// A sender that may wait gets its time-out instead, and the connection
	// stays.
	status = B_OK;
	for (sent = 0; sent < 1000 && status == B_OK; sent++)
		status = sender.Send(getpid(), chunk, 10'000, OverflowPolicy::kWait);
	EXPECT_EQ(status, B_TIMED_OUT);
	EXPECT_TRUE(sender.IsConnected(getpid()));
	close(stuck);
}

TEST_F(HubTest, PeersOfAnotherUserAreRefusedAndLoggedOnce)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root to act as another user";
	testing::internal::CaptureStderr();
	for (int attempt = 0; attempt < 2; attempt++) {
		pid_t child = fork();
		ASSERT_GE(child, 0);
		if (child == 0) {
			// Become "nobody" for the kernel's credentials of the connection
			// (the effective uid), but keep root's file-system uid so that the
			// private directory can still be searched: this reaches the
			// server's own check, which is what is tested here.
			if (setresgid(0, 65534, 0) != 0 || setresuid(0, 65534, 0) != 0)
				_exit(10);
			setfsuid(0);
			int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
			sockaddr_un address = {};
			address.sun_family = AF_UNIX;
			strcpy(address.sun_path, fPath.c_str());
			if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
				_exit(11);
			std::string frame = Framed("let me in");
			(void)!send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
			_exit(SeesHangUp(fd) ? 0 : 12);
		}
		int status = 0;
		ASSERT_EQ(waitpid(child, &status, 0), child);
		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
	}
	std::string log = testing::internal::GetCapturedStderr();
	EXPECT_NE(log.find("refused a connection from user 65534"), std::string::npos) << log;
	EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
	EXPECT_EQ(fReceived.Count(), 0u);
	ExpectServedStill();
}

// Two threads of a process that serves no socket send their first message to
// the same team at once. Both connect; the hub sends over one connection, but
// the peer has accepted both and may answer over either, so neither may be
// closed while the peer can still use it: every request gets its answer.
TEST_F(HubTest, TwoThreadsConnectingAtOnceGetEveryReply)
{
	std::string path = fDirectory + "/answering.sock";
	Hub* answering = nullptr;
	Hub server(
	        [&](team_id peer, std::string_view payload) {
		        // Answers at once, from the transport thread, before it may
		        // have looked at anything else the peer did.
		        answering->Send(peer, Framed("re:" + std::string(payload)), 0,
		                        OverflowPolicy::kDisconnect);
		        return B_OK;
	        },
	        [this](team_id) { return fDirectory + "/nobody.sock"; });
	answering = &server;
	ASSERT_EQ(server.Listen(path), B_OK);

	// The race is short, so it is run many times, each time with a new client
	// that has no connection yet (when the second connection was closed, a
	// reply went missing within the first fifty rounds).
	for (int round = 0; round < 200; round++) {
		Mailbox replies;
		Hub client([&](team_id peer,
		               std::string_view payload) { return replies.Put(peer, payload); },
		           [&](team_id) { return path; });
		std::mutex mutex;
		std::condition_variable go;
		int waiting = 0;
		auto sender = [&](const char* text) {
			{
				std::unique_lock lock(mutex);
				waiting++;
				go.notify_all();
				go.wait(lock, [&] { return waiting == 2; });
			}
			EXPECT_EQ(client.Send(getpid(), Framed(text), B_INFINITE_TIMEOUT,
			                      OverflowPolicy::kWait),
			          B_OK);
		};
		std::thread first(sender, "one");
		std::thread second(sender, "two");
		first.join();
		second.join();
		ASSERT_TRUE(replies.WaitFor(2)) << "a reply was lost in round " << round;
	}
}

} // namespace
