// The soak: 50,000 notices in one burst from 8 client processes against a
// fresh release server (headless display), every one with a 5-second
// time-out. Meanwhile a ninth client asks the server its icon size ('bwGS')
// every 20 ms and times each answer. The run ends when every notice has
// timed out, or at BENCH_LIMIT_S (default 120 s).
//
// Figures: how long the burst took to send and to be gone; the answer
// times (median, p99, worst) against the target of 100 ms; the server's
// resident memory before the burst (after one warm-up notice, so fonts are
// loaded), at its peak and after the last notice left, against the target
// of coming back within 5 MB.
//
//   bench_soak [notices] [clients]          (default: 50000 8)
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
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <Application.h>
#include <Messenger.h>

#include "Bellwether.h"

using namespace Bellwether;
using Clock = std::chrono::steady_clock;

extern char** environ;

namespace {

constexpr int32 kTimeoutSeconds = 5;
constexpr double kAnswerTargetMs = 100.0;
constexpr double kMemoryTargetMiB = 5.0;

double Seconds(Clock::time_point from, Clock::time_point to = Clock::now())
{
	return std::chrono::duration<double>(to - from).count();
}

// A field of /proc/<pid>/status in KiB: "VmRSS" (all resident memory),
// "RssAnon" (the heap and other private memory) or "RssFile" (pages of the
// program and its libraries).
long long StatusKiB(pid_t pid, const std::string& field = "VmRSS")
{
	std::ifstream stream("/proc/" + std::to_string(pid) + "/status");
	std::string line;
	while (std::getline(stream, line)) {
		if (line.rfind(field + ":", 0) == 0)
			return atoll(line.c_str() + field.size() + 1);
	}
	return -1;
}

long long ResidentKiB(pid_t pid)
{
	return StatusKiB(pid);
}

pid_t Spawn(const std::vector<std::string>& arguments, bool quiet)
{
	std::vector<char*> argv;
	for (const std::string& argument : arguments)
		argv.push_back(const_cast<char*>(argument.c_str()));
	argv.push_back(nullptr);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	if (quiet) {
		posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
		posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
	}
	pid_t pid = -1;
	if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
		pid = -1;
	posix_spawn_file_actions_destroy(&actions);
	return pid;
}

BMessage Notice(int client, int index)
{
	BMessage notice(kNotificationMessage);
	notice.AddString(kAppField, "soak");
	notice.AddString(kTitleField, ("client " + std::to_string(client)).c_str());
	notice.AddString(kContentField, ("notice " + std::to_string(index) +
	                                 " of a burst that must all time out")
	                                        .c_str());
	notice.AddInt32(kTimeoutField, kTimeoutSeconds);
	return notice;
}

// One client process: sends its share without waiting for answers.
int RunClient(int client, int count)
{
	BMessenger server(kSignature);
	if (!server.IsValid())
		return 2;
	for (int i = 0; i < count; i++) {
		BMessage notice = Notice(client, i);
		if (server.SendMessage(&notice) != B_OK)
			return 3;
	}
	// Answered once everything sent before it has arrived: only then may
	// this process end without losing notices still on their way.
	BMessage request(kGetIconSize), reply;
	return server.SendMessage(&request, &reply) == B_OK ? 0 : 4;
}

int32 CountNotices()
{
	BMessage request(B_COUNT_PROPERTIES), reply;
	request.AddSpecifier("message");
	if (BMessenger(kSignature).SendMessage(&request, &reply, 1'000'000, 5'000'000) != B_OK)
		return -1;
	return reply.GetInt32("result", -1);
}

// Time of one synchronous 'bwGS', in milliseconds (-1: no answer).
double AskIconSize()
{
	BMessage request(kGetIconSize), reply;
	Clock::time_point start = Clock::now();
	if (BMessenger(kSignature).SendMessage(&request, &reply, 5'000'000, 5'000'000) != B_OK)
		return -1;
	return Seconds(start) * 1000.0;
}

double Percentile(std::vector<double> values, double fraction)
{
	if (values.empty())
		return -1;
	std::sort(values.begin(), values.end());
	return values[std::min(values.size() - 1, size_t(fraction * double(values.size())))];
}

void PrepareEnvironment()
{
	char pattern[] = "/tmp/bellwether-soak-XXXXXX";
	const std::string root = mkdtemp(pattern);
	for (const char* sub : {"/config", "/run"})
		mkdir((root + sub).c_str(), 0700);
	setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
	setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
	setenv("KIT_BACKEND", "headless", 1);
	unsetenv("DISPLAY");
	unsetenv("KIT_SNAPSHOT");
	unsetenv("KIT_SOUND_LOG");
	unsetenv("KIT_DESKBAR");
}

} // namespace

int main(int argc, char** argv)
{
	if (argc == 4 && strcmp(argv[1], "client") == 0)
		return RunClient(atoi(argv[2]), atoi(argv[3]));
	const int notices = argc > 1 ? atoi(argv[1]) : 50000;
	const int clients = argc > 2 ? atoi(argv[2]) : 8;
	const char* limitText = getenv("BENCH_LIMIT_S");
	const double limit = limitText && atof(limitText) > 0 ? atof(limitText) : 120.0;

	PrepareEnvironment();
	pid_t server = Spawn({BELLWETHER_PROGRAM}, true);
	BApplication prober("application/x-vnd.orrery.Bellwether-soak");
	bool ready = false;
	for (int i = 0; server > 0 && i < 2000 && !ready; i++) {
		ready = AskIconSize() >= 0;
		if (!ready)
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	if (!ready) {
		fprintf(stderr, "bench_soak: the server did not start\n");
		return 1;
	}
	// Warm-up: one notice that comes and goes, so that fonts and caches
	// are loaded before the figure "before" is taken.
	BMessage warm = Notice(-1, 0);
	warm.ReplaceInt32(kTimeoutField, 1);
	BMessage answer;
	BMessenger(kSignature).SendMessage(&warm, &answer);
	while (CountNotices() > 0)
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	std::this_thread::sleep_for(std::chrono::milliseconds(500));
	const long long before = ResidentKiB(server);
	const long long anonBefore = StatusKiB(server, "RssAnon");
	const long long fileBefore = StatusKiB(server, "RssFile");

	Clock::time_point start = Clock::now();
	std::vector<pid_t> senders;
	for (int c = 0; c < clients; c++) {
		int share = notices / clients + (c < notices % clients ? 1 : 0);
		senders.push_back(Spawn({"/proc/self/exe", "client", std::to_string(c),
		                         std::to_string(share)},
		                        false));
	}
	std::vector<double> answers;
	double worstAt = -1; // seconds after the start
	int unanswered = 0;
	long long peak = before;
	double sent = -1, gone = -1;
	int32 left = -1, most = 0;
	while (Seconds(start) < limit) {
		const double askedAt = Seconds(start);
		double ms = AskIconSize();
		if (ms < 0)
			unanswered++;
		else {
			if (answers.empty() || ms > *std::max_element(answers.begin(), answers.end()))
				worstAt = askedAt;
			answers.push_back(ms);
			if (getenv("BENCH_SLOW_MS") && ms > atof(getenv("BENCH_SLOW_MS")))
				fprintf(stderr, "slow %.3f s: %.2f ms\n", askedAt, ms);
		}
		peak = std::max(peak, ResidentKiB(server));
		if (sent < 0) {
			bool all = true;
			for (pid_t& pid : senders) {
				int status = 0;
				if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid)
					pid = -1;
				all = all && pid < 0;
			}
			if (all)
				sent = Seconds(start);
		} else if ((left = CountNotices()) == 0) {
			gone = Seconds(start);
			break;
		}
		most = std::max(most, left);
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	std::this_thread::sleep_for(std::chrono::seconds(1));
	const long long after = ResidentKiB(server);
	const long long anonAfter = StatusKiB(server, "RssAnon");
	const long long fileAfter = StatusKiB(server, "RssFile");

	const double worst = answers.empty() ? -1 : *std::max_element(answers.begin(), answers.end());
	printf("soak: %d notices from %d clients, %d s time-out each\n", notices, clients,
	       kTimeoutSeconds);
	printf("  sent in %.2f s; at most %d shown at once; all gone %s%.2f s after the start\n",
	       sent, most, gone < 0 ? "NOT (limit reached) " : "", gone < 0 ? Seconds(start) : gone);
	if (gone < 0)
		printf("  notices still shown: %d\n", left);
	printf("  icon-size answers: %zu, unanswered %d; median %.2f ms, p99 %.2f ms, worst %.2f ms "
	       "asked %.2f s after the start (target %.0f ms: %s)\n",
	       answers.size(), unanswered, Percentile(answers, 0.5), Percentile(answers, 0.99), worst,
	       worstAt, kAnswerTargetMs,
	       unanswered == 0 && worst <= kAnswerTargetMs ? "met" : "MISSED");
	const double grown = double(after - before) / 1024.0;
	printf("  resident memory: %.1f MiB before, %.1f MiB at the peak, %.1f MiB after "
	       "(%+.1f MiB; target within %.0f MiB: %s)\n",
	       double(before) / 1024.0, double(peak) / 1024.0, double(after) / 1024.0, grown,
	       kMemoryTargetMiB, grown <= kMemoryTargetMiB ? "met" : "MISSED");
	printf("    of which private (heap) %+.1f MiB, program and library pages %+.1f MiB\n",
	       double(anonAfter - anonBefore) / 1024.0, double(fileAfter - fileBefore) / 1024.0);

	if (getenv("BENCH_HOLD_S")) {
		fprintf(stderr, "server pid %d\n", server);
		std::this_thread::sleep_for(std::chrono::seconds(atoi(getenv("BENCH_HOLD_S"))));
	}
	BMessenger(kSignature).SendMessage(B_QUIT_REQUESTED);
	for (int i = 0; i < 500 && waitpid(server, nullptr, WNOHANG) != server; i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	kill(server, SIGKILL);
	waitpid(server, nullptr, 0);
	return 0;
}
