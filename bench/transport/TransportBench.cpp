// Messages between two processes through the kit's transport, each beside a
// bare Unix-socket exchange of the same number of bytes measured in the same
// run:
//   Async/N      one client thread posts messages with N bytes of data to a
//                looper in another process (items/s = messages/s); each
//                batch ends when the looper has counted all of it
//   BareAsync/N  the same bytes as frames through a socket to a process that
//                reads them
//   Sync/N       send-and-wait for the echoed reply (time per round trip)
//   BarePingPong/N  write a frame, read it back from the other process
//   SyncBesideBare/N  both round trips in turn in each iteration; "ratio"
//                is the kit's time over the bare socket's
// Targets: Async at least 200,000 messages/s; Sync at most twice
// BarePingPong.
#include <benchmark/benchmark.h>

#include <Message.h>
#include <Messenger.h>

#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

extern char** environ;

namespace {

const char kSignature[] = "application/x-vnd.kit-bench-transport";
constexpr int kBatch = 10000;
constexpr bigtime_t kBarrierTimeout = 30'000'000; // microseconds

// The server process, started once for the whole run.
class Server {
public:
	static Server& Get()
	{
		static Server server;
		return server;
	}
	bool Ok() const { return fPid > 0; }
	~Server()
	{
		if (fPid > 0) {
			kill(fPid, SIGTERM);
			waitpid(fPid, nullptr, 0);
		}
	}

private:
	Server()
	{
		// A private runtime directory, so the run sees no other application.
		char pattern[] = "/tmp/kit-bench-XXXXXX";
		if (const char* root = mkdtemp(pattern))
			setenv("XDG_RUNTIME_DIR", root, 1);
		char self[PATH_MAX];
		ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
		if (length <= 0)
			return;
		self[length] = '\0';
		std::string program = std::filesystem::path(self).parent_path() / "transport_bench_server";
		int out[2];
		if (pipe(out) != 0)
			return;
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
		posix_spawn_file_actions_addclose(&actions, out[0]);
		char* argv[] = {program.data(), nullptr};
		if (posix_spawn(&fPid, program.c_str(), &actions, nullptr, argv, environ) != 0)
			fPid = -1;
		posix_spawn_file_actions_destroy(&actions);
		close(out[1]);
		char line[64] = {};
		pollfd entry = {out[0], POLLIN, 0};
		if (fPid > 0 && (poll(&entry, 1, 20000) != 1 || read(out[0], line, sizeof(line) - 1) <= 0))
			fPid = -1;
		close(out[0]);
	}
	pid_t fPid = -1;
};

BMessage Message(uint32 what, int64 bytes)
{
	BMessage message(what);
	std::string data(static_cast<size_t>(bytes), 'x');
	message.AddData("data", B_RAW_TYPE, data.data(), static_cast<ssize_t>(data.size()));
	return message;
}

// The size of a message on the wire, with its frame header.
size_t WireSize(const BMessage& message)
{
	return static_cast<size_t>(message.FlattenedSize()) + 4;
}

void Async(benchmark::State& state)
{
	if (!Server::Get().Ok()) {
		state.SkipWithError("the server did not start");
		return;
	}
	BMessenger server(kSignature);
	BMessage message = Message('cnt+', state.range(0));
	int64 sent = 0;
	BMessage reply;
	// Whatever an earlier run left in flight is counted first.
	BMessage barrier('cnt?');
	barrier.AddInt32("count", 0);
	server.SendMessage(&barrier, &reply);
	int64 base = reply.GetInt32("count", 0);
	for (auto _ : state) {
		for (int i = 0; i < kBatch; i++) {
			if (server.SendMessage(&message) != B_OK) {
				state.SkipWithError("send failed");
				return;
			}
		}
		sent += kBatch;
		BMessage done('cnt?');
		done.AddInt32("count", static_cast<int32>(base + sent));
		if (server.SendMessage(&done, &reply, B_INFINITE_TIMEOUT, kBarrierTimeout) != B_OK) {
			state.SkipWithError("barrier failed");
			return;
		}
	}
	state.SetItemsProcessed(sent);
	state.counters["wire_bytes"] = static_cast<double>(WireSize(message));
}

void Sync(benchmark::State& state)
{
	if (!Server::Get().Ok()) {
		state.SkipWithError("the server did not start");
		return;
	}
	BMessenger server(kSignature);
	BMessage message = Message('ping', state.range(0));
	BMessage reply;
	for (auto _ : state) {
		if (server.SendMessage(&message, &reply, B_INFINITE_TIMEOUT, kBarrierTimeout) != B_OK) {
			state.SkipWithError("send failed");
			return;
		}
	}
	state.SetItemsProcessed(state.iterations());
	state.counters["wire_bytes"] = static_cast<double>(WireSize(message));
}

bool ReadFully(int fd, char* buffer, size_t size)
{
	while (size > 0) {
		ssize_t got = read(fd, buffer, size);
		if (got <= 0)
			return false;
		buffer += got;
		size -= static_cast<size_t>(got);
	}
	return true;
}

bool WriteFully(int fd, const char* buffer, size_t size)
{
	while (size > 0) {
		ssize_t put = write(fd, buffer, size);
		if (put <= 0)
			return false;
		buffer += put;
		size -= static_cast<size_t>(put);
	}
	return true;
}

// A forked process at the other end of a Unix stream socket. In echo mode
// it sends every frame back; otherwise it reads frames and answers a one-byte
// acknowledgement after each batch.
class BarePeer {
public:
	BarePeer(size_t frameSize, bool echo) : fFrame(frameSize, 'x')
	{
		int pair[2];
		if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
			return;
		fPid = fork();
		if (fPid == 0) {
			close(pair[0]);
			std::string frame(frameSize, '\0');
			for (int count = 0;; count++) {
				if (!ReadFully(pair[1], frame.data(), frame.size()))
					_exit(0);
				if (echo && !WriteFully(pair[1], frame.data(), frame.size()))
					_exit(0);
				if (!echo && (count + 1) % kBatch == 0 && !WriteFully(pair[1], "k", 1))
					_exit(0);
			}
		}
		close(pair[1]);
		fFd = pair[0];
	}
	~BarePeer()
	{
		if (fFd >= 0)
			close(fFd);
		if (fPid > 0)
			waitpid(fPid, nullptr, 0);
	}
	int Fd() const { return fFd; }
	std::string& Frame() { return fFrame; }

private:
	std::string fFrame;
	int fFd = -1;
	pid_t fPid = -1;
};

void BareAsync(benchmark::State& state)
{
	BarePeer peer(WireSize(Message('cnt+', state.range(0))), false);
	char ack;
	for (auto _ : state) {
		for (int i = 0; i < kBatch; i++)
			WriteFully(peer.Fd(), peer.Frame().data(), peer.Frame().size());
		ReadFully(peer.Fd(), &ack, 1);
	}
	state.SetItemsProcessed(state.iterations() * kBatch);
}

void BarePingPong(benchmark::State& state)
{
	BarePeer peer(WireSize(Message('ping', state.range(0))), true);
	std::string back(peer.Frame().size(), '\0');
	for (auto _ : state) {
		WriteFully(peer.Fd(), peer.Frame().data(), peer.Frame().size());
		ReadFully(peer.Fd(), back.data(), back.size());
	}
	state.SetItemsProcessed(state.iterations());
}

// The kit's round trip and the bare socket's, one after the other in every
// iteration, so that both see the same machine load; "ratio" is kit / bare.
void SyncBesideBare(benchmark::State& state)
{
	if (!Server::Get().Ok()) {
		state.SkipWithError("the server did not start");
		return;
	}
	BMessenger server(kSignature);
	BMessage message = Message('ping', state.range(0));
	BarePeer peer(WireSize(message), true);
	std::string back(peer.Frame().size(), '\0');
	BMessage reply;
	using Clock = std::chrono::steady_clock;
	Clock::duration kit{}, bare{};
	for (auto _ : state) {
		auto start = Clock::now();
		if (server.SendMessage(&message, &reply, B_INFINITE_TIMEOUT, kBarrierTimeout) != B_OK) {
			state.SkipWithError("send failed");
			return;
		}
		auto middle = Clock::now();
		WriteFully(peer.Fd(), peer.Frame().data(), peer.Frame().size());
		ReadFully(peer.Fd(), back.data(), back.size());
		auto end = Clock::now();
		kit += middle - start;
		bare += end - middle;
	}
	double n = static_cast<double>(state.iterations());
	state.counters["kit_us"] = std::chrono::duration<double, std::micro>(kit).count() / n;
	state.counters["bare_us"] = std::chrono::duration<double, std::micro>(bare).count() / n;
	state.counters["ratio"] = static_cast<double>(kit.count()) / static_cast<double>(bare.count());
}

} // namespace

BENCHMARK(Async)->Arg(16)->Arg(1024)->UseRealTime();
BENCHMARK(BareAsync)->Arg(16)->Arg(1024)->UseRealTime();
BENCHMARK(Sync)->Arg(16)->Arg(1024)->UseRealTime();
BENCHMARK(BarePingPong)->Arg(16)->Arg(1024)->UseRealTime();
BENCHMARK(SyncBesideBare)->Arg(16)->Arg(1024)->UseRealTime();

BENCHMARK_MAIN();
