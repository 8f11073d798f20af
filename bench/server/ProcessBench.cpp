// Whole-process figures of the Bellwether server: a real server process on
// the headless display (its own private runtime and settings folders), fed
// by this process through the server's signature.
//   accepted/s    10,000 notices sent asynchronously, each with a 5-second
//                 time-out, until the last one is answered
//   progress/s    10,000 updates of one notice ("messageID")
//   round trip    a notice sent and its answer received (median, p99)
//   memory        the server's resident memory idle and with 1,000 notices
// Run by scripts/bench; prints one line per figure.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <Application.h>
#include <Looper.h>
#include <Messenger.h>

#include "Bellwether.h"

using namespace Bellwether;
using Clock = std::chrono::steady_clock;

extern char** environ;

namespace {

pid_t StartServer()
{
	char* argv[] = {const_cast<char*>(BELLWETHER_PROGRAM), nullptr};
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
	pid_t pid = -1;
	if (posix_spawn(&pid, BELLWETHER_PROGRAM, &actions, nullptr, argv, environ) != 0)
		pid = -1;
	posix_spawn_file_actions_destroy(&actions);
	return pid;
}

bool WaitForServer()
{
	for (int i = 0; i < 2000; i++) {
		BMessenger server(kSignature);
		BMessage request(kGetIconSize), reply;
		if (server.IsValid() && server.SendMessage(&request, &reply, 1'000'000, 5'000'000) == B_OK)
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	return false;
}

void StopServer(pid_t pid)
{
	BMessenger(kSignature).SendMessage(B_QUIT_REQUESTED);
	for (int i = 0; i < 500; i++) {
		if (waitpid(pid, nullptr, WNOHANG) == pid)
			return;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	kill(pid, SIGKILL);
	waitpid(pid, nullptr, 0);
}

long ResidentKilobytes(pid_t pid)
{
	std::ifstream status("/proc/" + std::to_string(pid) + "/status");
	std::string line;
	while (std::getline(status, line)) {
		if (line.rfind("VmRSS:", 0) == 0)
			return atol(line.c_str() + 6);
	}
	return -1;
}

BMessage Notice(int n, int32 timeout, const char* id = nullptr)
{
	BMessage message(kNotificationMessage);
	message.AddString(kAppField, "Benchmark");
	message.AddString(kTitleField, ("Notice " + std::to_string(n)).c_str());
	message.AddString(kContentField, "A notice sent by the benchmark");
	message.AddInt32(kTimeoutField, timeout);
	if (id != nullptr) {
		message.AddInt8(kTypeField, Progress);
		message.AddString(kMessageIDField, id);
		message.AddFloat(kProgressField, (n % 100) / 100.0f);
	}
	return message;
}

// Where the server's answers to notices sent without waiting go: a looper
// that reads them, as a running program would (answers nobody reads pile up
// until the server drops the connection).
BLooper* ReplySink()
{
	static BLooper* sink = [] {
		BLooper* looper = new BLooper("reply sink");
		looper->Run();
		return looper;
	}();
	return sink;
}

// Sends `count` notices without waiting, then one more with a wait: its
// answer comes after the server has handled every one before it.
double SendBurst(int count, int32 timeout, const char* id)
{
	BMessenger server(kSignature);
	const auto start = Clock::now();
	for (int n = 0; n < count - 1; n++) {
		BMessage notice = Notice(n, timeout, id);
		server.SendMessage(&notice, ReplySink());
	}
	BMessage last = Notice(count, timeout, id), reply;
	server.SendMessage(&last, &reply);
	const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
	return count / seconds;
}

// The number of notices the server shows (scripting count of "message").
int32 CountNotices()
{
	BMessage request(B_COUNT_PROPERTIES), reply;
	request.AddSpecifier(kMessageProperty);
	status_t status = BMessenger(kSignature).SendMessage(&request, &reply);
	if (getenv("BENCH_DEBUG")) {
		fprintf(stderr, "count: status %d\n", (int)status);
		reply.PrintToStream();
	}
	return reply.GetInt32("result", -1);
}

void PrepareEnvironment()
{
	char pattern[] = "/tmp/bellwether-bench-XXXXXX";
	const std::string root = mkdtemp(pattern);
	for (const char* sub : {"/config", "/run"})
		mkdir((root + sub).c_str(), 0700);
	setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
	setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
	setenv("KIT_BACKEND", "headless", 1);
	unsetenv("DISPLAY");
	unsetenv("KIT_SNAPSHOT");
	unsetenv("KIT_SOUND_LOG");
}

} // namespace

int main()
{
	PrepareEnvironment();
	BApplication client("application/x-vnd.orrery.Bellwether-bench");

	pid_t pid = StartServer();
	if (pid <= 0 || !WaitForServer()) {
		fprintf(stderr, "bench: the server did not start\n");
		return 1;
	}
	const long idle = ResidentKilobytes(pid);
	printf("server memory idle: %ld KiB\n", idle);

	std::vector<double> trips;
	for (int n = 0; n < 1000; n++) {
		BMessage notice = Notice(n, 0, "round-trip"), reply;
		const auto start = Clock::now();
		BMessenger(kSignature).SendMessage(&notice, &reply);
		trips.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
	}
	std::sort(trips.begin(), trips.end());
	printf("notice round trip (send to answer): median %.0f us, p99 %.0f us\n",
	       trips[trips.size() / 2], trips[trips.size() * 99 / 100]);

	const double progressRate = SendBurst(10000, 0, "progress");
	printf("progress updates accepted: %.0f per second (10,000 with one messageID; %d shown)\n",
	       progressRate, CountNotices());
	StopServer(pid);

	pid = StartServer();
	if (pid <= 0 || !WaitForServer())
		return 1;
	const long before = ResidentKilobytes(pid);
	SendBurst(1000, 0, nullptr);
	const long shown = ResidentKilobytes(pid);
	printf("server memory with %d notices: %ld KiB (%.2f KiB per notice)\n", CountNotices(), shown,
	       (shown - before) / 1000.0);
	// A second thousand: what each further notice costs, without what the
	// first ones made once (the window's pixels, caches, message pools).
	SendBurst(1000, 0, nullptr);
	const long more = ResidentKilobytes(pid);
	printf("server memory with %d notices: %ld KiB (%.2f KiB per further notice)\n", CountNotices(),
	       more, (more - shown) / 1000.0);
	StopServer(pid);

	pid = StartServer();
	if (pid <= 0 || !WaitForServer())
		return 1;
	const double rate = SendBurst(10000, 5, nullptr);
	printf("notices accepted: %.0f per second (10,000, each with a 5-second time-out; %d shown)\n",
	       rate, CountNotices());
	StopServer(pid);
	return 0;
}
