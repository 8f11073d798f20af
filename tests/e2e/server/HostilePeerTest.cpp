// A peer that writes its own frames to the server's socket and names the
// server itself as the return address of thousands of notices whose sender
// waits: the server must answer over that connection and go on serving
// everyone else, instead of answering itself until its application and its
// window wait on each other for good.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include <Application.h>
#include <Messenger.h>

#include "Bellwether.h"
#include "MessageAccess.h"
#include "ServerProcess.h"
#include "transport/Frame.h"
#include "transport/RuntimeDirectory.h"
#include "transport/TeamRegistry.h"

using namespace Bellwether;

namespace {

int ConnectTo(const std::string& path)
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

// Writes all of `bytes`, draining what the server sends back meanwhile;
// false when the server stops reading for 20 s.
bool SendAll(int fd, const std::string& bytes)
{
	size_t sent = 0;
	char sink[65536];
	while (sent < bytes.size()) {
		pollfd entry = {fd, POLLIN | POLLOUT, 0};
		if (poll(&entry, 1, 20000) != 1)
			return false;
		if (entry.revents & POLLIN)
			(void)!recv(fd, sink, sizeof(sink), MSG_DONTWAIT);
		if (entry.revents & POLLOUT) {
			ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent,
			                 MSG_NOSIGNAL | MSG_DONTWAIT);
			if (n < 0 && errno != EAGAIN)
				return false;
			if (n > 0)
				sent += static_cast<size_t>(n);
		}
	}
	return true;
}

TEST(ServerHostilePeer, NoticesThatNameTheServerAsReturnAddressDoNotFreezeIt)
{
	BApplication client("application/x-vnd.test-hostile-client");
	bwtest::Process server(bwtest::ServerProgram(), {});
	ASSERT_TRUE(bwtest::WaitForServer()) << server.Errors();
	const team_id team = BMessenger(kSignature).Team();
	std::string directory;
	ASSERT_EQ(kit::transport::RuntimeDirectory(&directory), B_OK);
	int fd = ConnectTo(kit::transport::TeamSocketPath(directory, team));
	ASSERT_GE(fd, 0);

	BMessage notice(kNotificationMessage);
	notice.AddString(kAppField, "hostile");
	notice.AddString(kTitleField, "loop");
	notice.AddString(kContentField, "answer yourself");
	kit::Delivery& delivery = kit::MessageAccess::DeliveryOf(notice);
	delivery.targetPort = 0; // the application
	delivery.targetHandler = -2;
	delivery.replyTeam = team;
	delivery.replyPort = 0;
	delivery.replyHandler = -2;
	delivery.sourceWaiting = true;
	std::string payload;
	ASSERT_EQ(notice.Flatten(&payload), B_OK);
	char header[kit::transport::kFrameHeaderSize];
	kit::transport::EncodeFrameHeader(payload.size(), header);
	const std::string frame = std::string(header, sizeof(header)) + payload;
	std::string frames;
	for (int i = 0; i < 10000; i++)
		frames += frame;
	EXPECT_TRUE(SendAll(fd, frames)) << "the server stopped reading";

	// Another client is still answered.
	BMessage request(kGetIconSize);
	BMessage reply;
	EXPECT_EQ(BMessenger(kSignature).SendMessage(&request, &reply, 10'000'000, 20'000'000), B_OK);
	int16 size = 0;
	EXPECT_EQ(reply.FindInt16(kIconSizeField, &size), B_OK);
	EXPECT_EQ(size, 16);
	close(fd);
}

} // namespace
