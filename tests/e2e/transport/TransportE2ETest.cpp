// Messages between real processes: sends and replies, forwarded replies and
// named reply handlers, big messages, and the peers an application must
// survive (one that never reads, one that sends garbage, one of another
// user).
#include <gtest/gtest.h>

#include <Looper.h>
#include <Message.h>
#include <Messenger.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "ChildProcess.h"
#include "MessageAccess.h"
#include "TestEnvironment.h"
#include "transport/Frame.h"
#include "transport/RuntimeDirectory.h"
#include "transport/TeamRegistry.h"

using kit::test::ChildProcess;
using kit::test::TestProgram;

namespace {

const char kSignature[] = "application/x-vnd.kit-test-transport";

std::string SocketOf(team_id team)
{
	std::string directory;
	EXPECT_EQ(kit::transport::RuntimeDirectory(&directory), B_OK);
	return kit::transport::TeamSocketPath(directory, team);
}

std::string FrameOf(const BMessage& message)
{
	std::string payload;
	EXPECT_EQ(message.Flatten(&payload), B_OK);
	char header[kit::transport::kFrameHeaderSize];
	kit::transport::EncodeFrameHeader(payload.size(), header);
	return std::string(header, sizeof(header)) + payload;
}

int ConnectRaw(const std::string& path)
{
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_un address = {};
	address.sun_family = AF_UNIX;
	strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
	if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
		close(fd);
		return -1;
	}
	return fd;
}

// True once the other end has closed the connection; reads nothing.
bool SeesHangUp(int fd)
{
	pollfd entry = {fd, POLLRDHUP, 0};
	return poll(&entry, 1, 20000) == 1 && (entry.revents & (POLLRDHUP | POLLHUP));
}

// Reads exactly `size` bytes, waiting at most 20 s for each piece.
bool ReadExactly(int fd, char* bytes, size_t size)
{
	for (size_t got = 0; got < size;) {
		pollfd entry = {fd, POLLIN, 0};
		if (poll(&entry, 1, 20000) != 1)
			return false;
		ssize_t n = recv(fd, bytes + got, size - got, 0);
		if (n <= 0)
			return false;
		got += static_cast<size_t>(n);
	}
	return true;
}

// Reads one frame off a raw connection and unflattens its message.
bool ReadMessage(int fd, BMessage* message)
{
	char header[kit::transport::kFrameHeaderSize];
	if (!ReadExactly(fd, header, sizeof(header)))
		return false;
	const auto* b = reinterpret_cast<const unsigned char*>(header);
	size_t length = b[0] | b[1] << 8 | b[2] << 16 | size_t(b[3]) << 24;
	std::string payload(length, '\0');
	return ReadExactly(fd, payload.data(), length) &&
	       message->Unflatten(payload.data(), static_cast<ssize_t>(length)) == B_OK;
}

class TransportE2E : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fApp.Start({TestProgram("kit_transport_app")}));
		ASSERT_TRUE(fApp.WaitForLine("ready"));
		fTarget = BMessenger(kSignature);
		ASSERT_TRUE(fTarget.IsValid());
	}

	void ExpectAnswers()
	{
		BMessage reply;
		ASSERT_EQ(fTarget.SendMessage('ping', &reply), B_OK);
		EXPECT_EQ(reply.what, B_REPLY);
		EXPECT_EQ(reply.GetInt32("team", -1), fApp.Pid());
	}

	ChildProcess fApp;
	BMessenger fTarget;
};

TEST_F(TransportE2E, SendsAndRepliesAcrossProcessesInOrder)
{
	EXPECT_EQ(fTarget.Team(), fApp.Pid());
	ExpectAnswers();
	for (int i = 0; i < 1000; i++)
		ASSERT_EQ(fTarget.SendMessage('cnt+'), B_OK);
	BMessage reply;
	ASSERT_EQ(fTarget.SendMessage('cnt?', &reply), B_OK);
	EXPECT_EQ(reply.GetInt32("count", -1), 1000);
}

TEST_F(TransportE2E, ALooperThatFallsBehindLosesNothing)
{
	// Far more messages than the looper's queue holds arrive while it is
	// busy: the transport holds the rest back instead of dropping them.
	std::string fifo = kit::test::PrivateRoot() + "/hold";
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	BMessage hold('hold');
	hold.AddString("fifo", fifo.c_str());
	ASSERT_EQ(fTarget.SendMessage(&hold), B_OK);
	constexpr int kMessages = 20000;
	for (int i = 0; i < kMessages; i++)
		ASSERT_EQ(fTarget.SendMessage('cnt+'), B_OK);
	int release = open(fifo.c_str(), O_WRONLY | O_CLOEXEC); // waits for the looper
	ASSERT_GE(release, 0);
	close(release);
	BMessage reply;
	ASSERT_EQ(fTarget.SendMessage('cnt?', &reply), B_OK);
	EXPECT_EQ(reply.GetInt32("count", -1), kMessages);
}

TEST_F(TransportE2E, MessengerToNoRunningApplicationFailsAtOnce)
{
	status_t status = B_OK;
	BMessenger nobody("application/x-vnd.kit-test-nobody", -1, &status);
	EXPECT_FALSE(nobody.IsValid());
	EXPECT_EQ(status, B_BAD_TEAM_ID);
	BMessage reply;
	EXPECT_NE(nobody.SendMessage('ping', &reply), B_OK);
	EXPECT_NE(nobody.SendMessage('ping'), B_OK);
	// A team that is not an application of ours.
	BMessenger wrongTeam(kSignature, getppid());
	EXPECT_FALSE(wrongTeam.IsValid());
}

TEST_F(TransportE2E, AMessengerBySignatureFindsTheInstanceThatRunsNow)
{
	// Each messenger is made anew, as a program that sends now and then
	// does: the team found for the signature is the one running at that
	// moment, never one that has ended since an earlier look-up.
	ExpectAnswers();
	EXPECT_EQ(BMessenger(kSignature).Team(), fApp.Pid());
	ASSERT_EQ(BMessenger(kSignature).SendMessage(B_QUIT_REQUESTED), B_OK);
	ASSERT_EQ(fApp.WaitExit(), 0);
	status_t status = B_OK;
	BMessenger gone(kSignature, -1, &status);
	EXPECT_EQ(status, B_BAD_TEAM_ID);
	EXPECT_FALSE(gone.IsValid());

	ChildProcess next;
	ASSERT_TRUE(next.Start({TestProgram("kit_transport_app")}));
	ASSERT_TRUE(next.WaitForLine("ready"));
	for (int i = 0; i < 3; i++) {
		BMessenger messenger(kSignature);
		EXPECT_EQ(messenger.Team(), next.Pid());
		BMessage reply;
		ASSERT_EQ(messenger.SendMessage('ping', &reply), B_OK);
		EXPECT_EQ(reply.GetInt32("team", -1), next.Pid());
	}
}

TEST_F(TransportE2E, AMessageJustUnderTheFrameLimitTravelsWhole)
{
	// The flattened message's own header and field names take less than
	// 4 KiB.
	std::string data(kit::transport::kMaxFramePayload - 4096, '\0');
	for (size_t i = 0; i < data.size(); i += 997)
		data[i] = static_cast<char>(i);
	BMessage request('echo');
	request.AddData("bytes", B_RAW_TYPE, data.data(), static_cast<ssize_t>(data.size()));
	BMessage reply;
	ASSERT_EQ(fTarget.SendMessage(&request, &reply), B_OK);
	const void* bytes = nullptr;
	ssize_t size = 0;
	ASSERT_EQ(reply.FindData("bytes", B_RAW_TYPE, &bytes, &size), B_OK);
	ASSERT_EQ(size, static_cast<ssize_t>(data.size()));
	EXPECT_EQ(memcmp(bytes, data.data(), data.size()), 0);
}

TEST_F(TransportE2E, AMessageOverTheFrameLimitIsRefusedByTheSender)
{
	std::string data(kit::transport::kMaxFramePayload, 'x');
	BMessage request('echo');
	request.AddData("bytes", B_RAW_TYPE, data.data(), static_cast<ssize_t>(data.size()));
	BMessage reply;
	EXPECT_EQ(fTarget.SendMessage(&request, &reply), B_BAD_VALUE);
	ExpectAnswers();
}

TEST_F(TransportE2E, TheReplyToAForwardedMessageReachesTheSender)
{
	BMessage reply;
	ASSERT_EQ(fTarget.SendMessage('fwrd', &reply), B_OK);
	EXPECT_EQ(reply.what, B_REPLY);
	EXPECT_STREQ(reply.GetString("from", ""), "helper");
}

class ReplyCatcher : public BHandler {
public:
	void MessageReceived(BMessage* message) override
	{
		fReply = *message;
		fGot.Signal();
	}
	BMessage fReply;
	kit::test::Event fGot;
};

TEST_F(TransportE2E, AReplyGoesToTheHandlerTheSenderNamed)
{
	BLooper* looper = new BLooper("catcher");
	ReplyCatcher catcher;
	looper->AddHandler(&catcher);
	looper->Run();
	BMessage request('ping');
	ASSERT_EQ(fTarget.SendMessage(&request, &catcher), B_OK);
	ASSERT_TRUE(catcher.fGot.Wait());
	EXPECT_EQ(catcher.fReply.what, B_REPLY);
	EXPECT_EQ(catcher.fReply.GetInt32("team", -1), fApp.Pid());
	looper->Lock();
	looper->RemoveHandler(&catcher);
	looper->Quit();
}

TEST_F(TransportE2E, ASynchronousSendGivesUpAfterItsTimeOut)
{
	BMessage request('mute');
	BMessage reply;
	EXPECT_EQ(fTarget.SendMessage(&request, &reply, B_INFINITE_TIMEOUT, 100'000), B_TIMED_OUT);
	ExpectAnswers();
}

TEST_F(TransportE2E, APeerThatNeverReadsIsDroppedAndTheApplicationGoesOn)
{
	// Requests whose 1 MiB answers go back to a process that never reads
	// them: the application's looper must not wait for it.
	BMessage request('echo');
	std::string data(1024 * 1024, 'x');
	request.AddData("bytes", B_RAW_TYPE, data.data(), static_cast<ssize_t>(data.size()));
	std::string path = SocketOf(fApp.Pid());
	int ready[2];
	ASSERT_EQ(pipe(ready), 0);
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		close(ready[0]);
		kit::Delivery& delivery = kit::MessageAccess::DeliveryOf(request);
		delivery.targetPort = 0; // the application
		delivery.targetHandler = -2;
		delivery.replyTeam = getpid();
		delivery.replyPort = 1;
		delivery.replyHandler = -1;
		std::string frame = FrameOf(request);
		int fd = ConnectRaw(path);
		if (fd < 0)
			_exit(10);
		for (int i = 0; i < 40; i++) {
			if (send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) !=
			    static_cast<ssize_t>(frame.size()))
				break; // cut off already
		}
		(void)!write(ready[1], "s", 1);
		_exit(SeesHangUp(fd) ? 0 : 11);
	}
	close(ready[1]);
	char byte;
	ASSERT_EQ(read(ready[0], &byte, 1), 1);
	close(ready[0]);
	ExpectAnswers(); // while the stuck peer is still connected, or after
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
	ExpectAnswers();
	EXPECT_NE(fApp.ErrorText().find("does not read"), std::string::npos) << fApp.ErrorText();
}

struct Garbage {
	const char* name;
	std::string bytes;
	bool endStream;
	const char* log;
};

void PrintTo(const Garbage& garbage, std::ostream* out)
{
	*out << garbage.name;
}

class TransportGarbage : public TransportE2E, public testing::WithParamInterface<Garbage> {};

TEST_P(TransportGarbage, ThePeerIsDroppedAndTheNextIsServed)
{
	int fd = ConnectRaw(SocketOf(fApp.Pid()));
	ASSERT_GE(fd, 0);
	const Garbage& garbage = GetParam();
	ASSERT_EQ(send(fd, garbage.bytes.data(), garbage.bytes.size(), MSG_NOSIGNAL),
	          static_cast<ssize_t>(garbage.bytes.size()));
	if (garbage.endStream)
		shutdown(fd, SHUT_WR);
	EXPECT_TRUE(SeesHangUp(fd));
	close(fd);
	ExpectAnswers();
	std::string log = fApp.ErrorText();
	EXPECT_NE(log.find(garbage.log), std::string::npos) << log;
}

std::string Header(uint32_t length)
{
	char header[kit::transport::kFrameHeaderSize];
	kit::transport::EncodeFrameHeader(length, header);
	return std::string(header, sizeof(header));
}

INSTANTIATE_TEST_SUITE_P(
        Peers, TransportGarbage,
        testing::Values(
                Garbage{"NotAMessage", Header(16) + "garbage garbage!", false, "malformed message"},
                Garbage{"Oversized", Header(0x7fffffff), false, "over the limit"},
                Garbage{"Truncated", Header(100) + "0123456789", true,
                        "middle of a message (10 of 100 bytes)"},
                Garbage{"TruncatedHeader", Header(100).substr(0, 2), true,
                        "middle of a frame header (2 of 4 bytes)"},
                Garbage{"Empty", Header(0), false, "empty frame"}),
        [](const testing::TestParamInfo<Garbage>& info) { return info.param.name; });

// Return addresses that a peer may write into a message but that do not
// lead back to it.
struct ForeignAddress {
	const char* name;
	enum class Team { kReceiver, kNone, kThird } team;
};

void PrintTo(const ForeignAddress& address, std::ostream* out)
{
	*out << address.name;
}

class TransportReturnAddress : public TransportE2E,
                               public testing::WithParamInterface<ForeignAddress> {};

TEST_P(TransportReturnAddress, TheAnswerGoesBackOverTheConnection)
{
	// Requests that claim to come from the receiver's own application (or
	// from nobody, or from a third process) with the sender waiting: the
	// receiver must answer over the connection they came on, never itself.
	int fd = ConnectRaw(SocketOf(fApp.Pid()));
	ASSERT_GE(fd, 0);
	BMessage request('ping');
	kit::Delivery& delivery = kit::MessageAccess::DeliveryOf(request);
	delivery.targetPort = 0; // the application
	delivery.targetHandler = -2;
	switch (GetParam().team) {
		case ForeignAddress::Team::kReceiver:
			delivery.replyTeam = fApp.Pid();
			break;
		case ForeignAddress::Team::kNone:
			delivery.replyTeam = -1;
			break;
		case ForeignAddress::Team::kThird:
			delivery.replyTeam = getppid();
			break;
	}
	delivery.replyPort = 0;
	delivery.replyHandler = -2;
	delivery.sourceWaiting = true;
	std::string frames;
	for (int i = 0; i < 500; i++)
		frames += FrameOf(request);
	ASSERT_EQ(send(fd, frames.data(), frames.size(), MSG_NOSIGNAL),
	          static_cast<ssize_t>(frames.size()));
	for (int i = 0; i < 500; i++) {
		BMessage reply;
		ASSERT_TRUE(ReadMessage(fd, &reply)) << "answer " << i;
		EXPECT_EQ(reply.what, B_REPLY);
		EXPECT_EQ(reply.GetInt32("team", -1), fApp.Pid());
	}
	close(fd);
	ExpectAnswers();
}

INSTANTIATE_TEST_SUITE_P(
        Addresses, TransportReturnAddress,
        testing::Values(ForeignAddress{"TheReceiverItself", ForeignAddress::Team::kReceiver},
                        ForeignAddress{"NoTeam", ForeignAddress::Team::kNone},
                        ForeignAddress{"AThirdProcess", ForeignAddress::Team::kThird}),
        [](const testing::TestParamInfo<ForeignAddress>& info) { return info.param.name; });

// Connects and asks 'ping'; true once the answer comes back over the
// connection (the application accepted it and serves it).
bool Served(int fd)
{
	BMessage request('ping');
	kit::Delivery& delivery = kit::MessageAccess::DeliveryOf(request);
	delivery.targetPort = 0; // the application
	delivery.targetHandler = -2;
	delivery.replyTeam = getpid();
	delivery.replyPort = 1;
	delivery.sourceWaiting = true;
	std::string frame = FrameOf(request);
	if (send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size()))
		return false;
	BMessage reply;
	return ReadMessage(fd, &reply) && reply.what == B_REPLY;
}

TEST_F(TransportE2E, OutOfDescriptorsNewClientsAreClosedNotLeftWaiting)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	// The sanitizers' runtime in the application needs descriptors of its
	// own (it tells readable memory by writing it into a pipe), so with none
	// free it reports errors that are not there. The normal build runs this.
	GTEST_SKIP() << "needs a process without a sanitizer runtime";
#endif
	// The application may open one more descriptor than it has now: the
	// limit bounds descriptor numbers, so it is set just above the second
	// free number. (One client at a time from this process: answers to a
	// team go over one of its connections.)
	std::set<int> used;
	for (const auto& entry :
	     std::filesystem::directory_iterator("/proc/" + std::to_string(fApp.Pid()) + "/fd"))
		used.insert(std::stoi(entry.path().filename().string()));
	rlim_t bound = 0;
	for (int number = 0, free = 0;; number++) {
		if (!used.count(number) && ++free == 2) {
			bound = static_cast<rlim_t>(number);
			break;
		}
	}
	rlimit limit = {bound, bound};
	ASSERT_EQ(prlimit(fApp.Pid(), RLIMIT_NOFILE, &limit, nullptr), 0);

	std::string path = SocketOf(fApp.Pid());
	int first = ConnectRaw(path);
	ASSERT_GE(first, 0);
	ASSERT_TRUE(Served(first));
	// No descriptor is left for the next ones: each is closed at once.
	for (int i = 0; i < 3; i++) {
		int turnedAway = ConnectRaw(path);
		ASSERT_GE(turnedAway, 0);
		EXPECT_TRUE(SeesHangUp(turnedAway)) << i;
		close(turnedAway);
	}
	EXPECT_TRUE(Served(first)); // the one it holds is still served

	// One client leaves: the next is served again.
	close(first);
	// (It notices the hang-up in its own time; until then a new client is
	// still closed at once, so this tries again until one is served.)
	bool served = false;
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	while (!served && std::chrono::steady_clock::now() < deadline) {
		int next = ConnectRaw(path);
		served = next >= 0 && Served(next);
		if (next >= 0)
			close(next);
	}
	EXPECT_TRUE(served);
	ExpectAnswers();
	std::string log = fApp.ErrorText();
	size_t at = log.find("out of file descriptors");
	EXPECT_NE(at, std::string::npos) << log;
	EXPECT_EQ(log.find("out of file descriptors", at + 1), std::string::npos) << log;
}

class TransportSignal : public TransportE2E, public testing::WithParamInterface<int> {};

TEST_P(TransportSignal, EndingBySignalRemovesTheSocketAndRegistration)
{
	std::string directory;
	ASSERT_EQ(kit::transport::RuntimeDirectory(&directory), B_OK);
	std::string socket = kit::transport::TeamSocketPath(directory, fApp.Pid());
	std::string team = kit::transport::TeamFilePath(directory, fApp.Pid());
	struct stat info;
	ASSERT_EQ(stat(socket.c_str(), &info), 0);
	ASSERT_EQ(stat(team.c_str(), &info), 0);
	ASSERT_EQ(kill(fApp.Pid(), GetParam()), 0);
	EXPECT_EQ(fApp.WaitExit(), 128 + GetParam()); // it still ends by the signal
	EXPECT_NE(stat(socket.c_str(), &info), 0);
	EXPECT_NE(stat(team.c_str(), &info), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, TransportSignal, testing::Values(SIGTERM, SIGINT),
                         [](const testing::TestParamInfo<int>& info) {
	                         return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

TEST_F(TransportE2E, APeerOfAnotherUserIsRefused)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root to act as another user";
	std::string path = SocketOf(fApp.Pid());
	BMessage request('cnt+');
	std::string frame = FrameOf(request);
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		// The kernel gives the server the effective uid ("nobody"); the
		// file-system uid stays root's so the private directory can still
		// be searched and the server's own check is what refuses.
		if (setresgid(0, 65534, 0) != 0 || setresuid(0, 65534, 0) != 0)
			_exit(10);
		setfsuid(0);
		int fd = ConnectRaw(path);
		if (fd < 0)
			_exit(11);
		(void)!send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
		_exit(SeesHangUp(fd) ? 0 : 12);
	}
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
	BMessage reply;
	ASSERT_EQ(fTarget.SendMessage('cnt?', &reply), B_OK);
	EXPECT_EQ(reply.GetInt32("count", -1), 0); // its message was not taken
	EXPECT_NE(fApp.ErrorText().find("refused a connection from user 65534"), std::string::npos)
	        << fApp.ErrorText();
}

} // namespace
