// What a sender sees of the Bellwether server: a fresh release server
// process per run, on a private Xvfb (1920x1080, the x11 display) or on the
// headless display, fed by one synchronous client that waits for every
// answer before it sends the next notice. Texts are always distinct, and
// notices never expire unless a figure needs them to go.
//
//   distinct N        N new notices; notices per second, the cost of the
//                     first and of the last hundred (ms per notice) and
//                     their ratio (N = 100: the one hundred); the CPU time
//                     of all the server's threads per notice (schedstat);
//                     on x11 the bytes the server wrote per notice
//                     (/proc/PID/io wchar: the X connection; the answers
//                     to us go through sendmsg, which it does not count)
//                     and the screen pixels it changed per notice
//                     (DAMAGE on the root); the server's resident memory
//                     at the end and per notice over the second half
//   replace N         N updates of one notice ("messageID", a progress
//                     value): per second, CPU, bytes and pixels per update
//   answer            time from send to the server's answer (median, p99)
//   first             a fresh server's time from its start to its first
//                     answer, its resident memory then (idle: it has
//                     shown nothing), and its first 20 notices, one after
//                     another: the time of each to its answer
//   latency           send -> drawn on the X screen, seen from a second X
//                     client: MapNotify of the window and the last DAMAGE
//                     event before 150 ms of quiet. cold: the first notice
//                     of a fresh server (one server per trial, started and
//                     answering before the trial's clock starts); hidden:
//                     a notice that shows the window again 150 ms after
//                     the one before timed out and the window went; warm:
//                     another notice stays shown, 150 ms of quiet before
//
//   bench_server_sender [x11|headless|both] [N ...]   (default: both 100 1000 10000)
// BENCH_LIMIT_S caps the time of one run (default 60 s): a run that does
// not finish says how many notices got in; N = 0 makes no distinct or
// replace run (the other figures only). BENCH_SERVER names another
// server program to run (to compare two builds with the same benchmark).
// BENCH_LATENCY=cold,hidden,warm picks which latency figures to make, and
// skips the answer and first figures (to compare send -> drawn alone);
// BENCH_TRIALS sets their number of trials (default 10).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <Application.h>
#include <Messenger.h>

#include "Bellwether.h"
#include "XvfbServer.h"

using namespace Bellwether;
using Clock = std::chrono::steady_clock;

extern char** environ;

namespace {

double Seconds(Clock::time_point from, Clock::time_point to = Clock::now())
{
	return std::chrono::duration<double>(to - from).count();
}

double LimitSeconds()
{
	const char* value = getenv("BENCH_LIMIT_S");
	double limit = value ? atof(value) : 60.0;
	return limit > 0 ? limit : 60.0;
}

// A value of /proc/PID/FILE such as "VmRSS:" (KiB) or "wchar:" (bytes).
long long ProcValue(pid_t pid, const char* file, const char* key)
{
	std::ifstream stream("/proc/" + std::to_string(pid) + "/" + file);
	std::string line;
	while (std::getline(stream, line)) {
		if (line.rfind(key, 0) == 0)
			return atoll(line.c_str() + strlen(key));
	}
	return -1;
}

// The server process with private settings and runtime folders.
class ServerProcess {
public:
	explicit ServerProcess(const char* backend)
	{
		setenv("KIT_BACKEND", backend, 1);
		char* argv[] = {const_cast<char*>(BELLWETHER_PROGRAM), nullptr};
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		// Its notes (where the headless display's picture goes) are no figure.
		posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
		posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
		const char* program = getenv("BENCH_SERVER");
		if (program == nullptr || program[0] == '\0')
			program = BELLWETHER_PROGRAM;
		argv[0] = const_cast<char*>(program);
		const auto spawned = Clock::now();
		if (posix_spawn(&fPid, program, &actions, nullptr, argv, environ) != 0)
			fPid = -1;
		posix_spawn_file_actions_destroy(&actions);
		for (int i = 0; fPid > 0 && i < 10000; i++) {
			BMessenger server(kSignature);
			BMessage request(kGetIconSize), reply;
			if (server.IsValid() && server.SendMessage(&request, &reply, 1'000'000, 5'000'000) == B_OK) {
				fReady = true;
				fStartSeconds = Seconds(spawned);
				break;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
	}
	~ServerProcess()
	{
		if (fPid <= 0)
			return;
		BMessenger(kSignature).SendMessage(B_QUIT_REQUESTED);
		for (int i = 0; i < 500; i++) {
			if (waitpid(fPid, nullptr, WNOHANG) == fPid)
				return;
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		kill(fPid, SIGKILL);
		waitpid(fPid, nullptr, 0);
	}
	bool Ready() const { return fReady; }
	// From the spawn to the first answer (within a millisecond).
	double StartSeconds() const { return fStartSeconds; }
	pid_t Pid() const { return fPid; }
	long long ResidentKiB() const { return ProcValue(fPid, "status", "VmRSS:"); }
	long long WrittenBytes() const { return ProcValue(fPid, "io", "wchar:"); }
	// The CPU time all the server's threads have run so far, in nanoseconds
	// (the first field of each thread's schedstat): what a notice costs the
	// server, much less swayed than the rates by what else runs here.
	long long CpuNanoseconds() const
	{
		long long total = 0;
		const std::string tasks = "/proc/" + std::to_string(fPid) + "/task";
		const auto options = std::filesystem::directory_options::skip_permission_denied;
		std::error_code error;
		for (const auto& task : std::filesystem::directory_iterator(tasks, options, error)) {
			std::ifstream stream(task.path() / "schedstat");
			long long ns = 0;
			if (stream >> ns)
				total += ns;
		}
		return total;
	}
	// Returns once no thread of the server has run for 5 ms (at most after
	// a second): the server answers a notice before it has made and drawn
	// it, so what it holds right after an answer depends on how far it got.
	void WaitUntilIdle() const
	{
		long long before = CpuNanoseconds();
		for (int i = 0; i < 200; i++) {
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
			const long long now = CpuNanoseconds();
			if (now == before)
				return;
			before = now;
		}
	}

private:
	pid_t fPid = -1;
	bool fReady = false;
	double fStartSeconds = 0;
};

BMessage Notice(int n, int32 timeout, const char* id = nullptr)
{
	BMessage message(kNotificationMessage);
	message.AddString(kAppField, "Benchmark");
	message.AddString(kTitleField, ("Notice number " + std::to_string(n)).c_str());
	message.AddString(kContentField,
	                  ("The body of notice " + std::to_string(n) + ", sent by the benchmark").c_str());
	message.AddInt32(kTimeoutField, timeout);
	if (id != nullptr) {
		message.AddInt8(kTypeField, Progress);
		message.AddString(kMessageIDField, id);
		message.AddFloat(kProgressField, (n % 100) / 100.0f);
	}
	return message;
}

// Sends and waits for the answer; true when the server said "error" 0.
bool Send(const BMessage& notice)
{
	BMessage request(notice), reply;
	if (BMessenger(kSignature).SendMessage(&request, &reply) != B_OK)
		return false;
	return reply.what == B_REPLY && reply.GetInt32(kErrorField, -1) == 0;
}

// A second X client that watches the screen: windows mapped and unmapped
// (SubstructureNotify on the root) and drawing anywhere on it (a DAMAGE
// object on the root, raw rectangles).
class ScreenWatcher {
public:
	explicit ScreenWatcher(const std::string& display)
	{
		fConnection = xcb_connect(display.c_str(), nullptr);
		if (xcb_connection_has_error(fConnection))
			return;
		xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(fConnection)).data;
		uint32 mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
		xcb_change_window_attributes(fConnection, screen->root, XCB_CW_EVENT_MASK, &mask);
		const xcb_query_extension_reply_t* damage =
		        xcb_get_extension_data(fConnection, &xcb_damage_id);
		if (!damage || !damage->present)
			return;
		fDamageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
		free(xcb_damage_query_version_reply(fConnection,
		                                    xcb_damage_query_version(fConnection, 1, 1), nullptr));
		xcb_damage_damage_t object = xcb_generate_id(fConnection);
		xcb_damage_create(fConnection, object, screen->root,
		                  XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
		free(xcb_get_input_focus_reply(fConnection, xcb_get_input_focus(fConnection), nullptr));
		fReady = true;
	}
	~ScreenWatcher()
	{
		if (fConnection)
			xcb_disconnect(fConnection);
	}
	bool Ready() const { return fReady; }

	struct Marks {
		Clock::time_point map{}, unmap{}, firstDamage{}, lastDamage{};
		bool mapped = false, unmapped = false, damaged = false;
		double damagedPixels = 0;
	};
	enum class Until { kNothing, kMapped, kUnmapped, kQuiet };

	// Reads events until the condition holds (kQuiet: 150 ms without
	// damage after some damage) or `limit` passes.
	void Pump(Marks* marks, Until until, double limitSeconds = 3.0)
	{
		const auto start = Clock::now();
		const int fd = xcb_get_file_descriptor(fConnection);
		for (;;) {
			while (xcb_generic_event_t* event = xcb_poll_for_event(fConnection)) {
				Note(event, marks);
				free(event);
			}
			const auto now = Clock::now();
			if (until == Until::kNothing || (until == Until::kMapped && marks->mapped) ||
			    (until == Until::kUnmapped && marks->unmapped) ||
			    (until == Until::kQuiet && marks->damaged && Seconds(marks->lastDamage, now) >= 0.15) ||
			    Seconds(start, now) >= limitSeconds)
				return;
			double wait = limitSeconds - Seconds(start, now);
			if (until == Until::kQuiet && marks->damaged)
				wait = std::min(wait, 0.15 - Seconds(marks->lastDamage, now));
			pollfd p{fd, POLLIN, 0};
			poll(&p, 1, static_cast<int>(wait * 1000) + 1);
		}
	}

private:
	void Note(xcb_generic_event_t* event, Marks* marks)
	{
		const auto now = Clock::now();
		const uint8 type = event->response_type & 0x7f;
		if (type == XCB_MAP_NOTIFY && !marks->mapped) {
			marks->mapped = true;
			marks->map = now;
		} else if (type == XCB_UNMAP_NOTIFY && !marks->unmapped) {
			marks->unmapped = true;
			marks->unmap = now;
		} else if (type == fDamageEvent) {
			auto* damage = reinterpret_cast<xcb_damage_notify_event_t*>(event);
			if (!marks->damaged)
				marks->firstDamage = now;
			marks->damaged = true;
			marks->lastDamage = now;
			marks->damagedPixels += double(damage->area.width) * damage->area.height;
		}
	}

	xcb_connection_t* fConnection = nullptr;
	uint8 fDamageEvent = 0;
	bool fReady = false;
};

struct Run {
	const char* backend;
	const std::string* display; // x11 only
};

// Sends `count` notices, one after another, each after the answer to the
// one before; prints the figures of the run.
void SendRun(const Run& run, const char* mode, int count)
{
	ServerProcess server(run.backend);
	if (!server.Ready()) {
		printf("%s %s N=%d: the server did not start\n", run.backend, mode, count);
		return;
	}
	std::unique_ptr<ScreenWatcher> watcher;
	if (run.display)
		watcher = std::make_unique<ScreenWatcher>(*run.display);
	const bool replace = strcmp(mode, "replace") == 0;
	// The first notice maps the window and makes the caches; replacements
	// are measured from a notice already shown.
	if (replace)
		Send(Notice(0, 0, "progress"));
	ScreenWatcher::Marks marks;
	if (watcher && watcher->Ready())
		watcher->Pump(&marks, ScreenWatcher::Until::kQuiet, 1.0);
	marks = {};
	long long residentHalf = -1; // at count / 2: memory per further notice
	const long long writtenBefore = server.WrittenBytes();
	const long long cpuBefore = server.CpuNanoseconds();
	const double limit = LimitSeconds();
	std::vector<double> hundreds; // seconds per notice of each hundred
	auto start = Clock::now();
	auto hundredStart = start;
	int sent = 0, failed = 0;
	for (; sent < count; sent++) {
		if (!Send(Notice(sent + 1, 0, replace ? "progress" : nullptr)))
			failed++;
		if (sent + 1 == count / 2 && !replace) {
			// Read with the server idle, as at the end; the pause is not
			// counted in the rate.
			const auto pause = Clock::now();
			server.WaitUntilIdle();
			residentHalf = server.ResidentKiB();
			const auto paused = Clock::now() - pause;
			start += paused;
			hundredStart += paused;
		}
		if ((sent + 1) % 100 == 0) {
			const auto now = Clock::now();
			hundreds.push_back(Seconds(hundredStart, now) / 100);
			hundredStart = now;
			if (watcher && watcher->Ready())
				watcher->Pump(&marks, ScreenWatcher::Until::kNothing);
			if (Seconds(start, now) > limit) {
				sent++;
				break;
			}
		}
	}
	const double elapsed = Seconds(start);
	server.WaitUntilIdle();
	const long long written = server.WrittenBytes() - writtenBefore;
	const long long cpu = server.CpuNanoseconds() - cpuBefore;
	const long long residentEnd = server.ResidentKiB();
	if (watcher && watcher->Ready())
		watcher->Pump(&marks, ScreenWatcher::Until::kQuiet, 2.0);

	printf("%-8s %-8s N=%-6d %8.0f /s", run.backend, mode, count, sent / elapsed);
	if (sent < count)
		printf(" (only %d in %.0f s)", sent, elapsed);
	if (failed)
		printf(" (%d refused)", failed);
	// One hundred alone has no last hundred to compare: a ratio would say
	// 1.00x whatever the server does.
	if (hundreds.size() == 1) {
		printf("  one hundred %.3f ms per notice", hundreds.front() * 1e3);
	} else if (!hundreds.empty()) {
		printf("  first hundred %.3f ms, last hundred %.3f ms per notice (%.2fx)",
		       hundreds.front() * 1e3, hundreds.back() * 1e3, hundreds.back() / hundreds.front());
	}
	if (sent > 0)
		printf("  server CPU %.0f us/notice", cpu / 1e3 / sent);
	// Headless, the server writes nothing (its answers go out through
	// sendmsg, which wchar does not count).
	if (watcher && watcher->Ready()) {
		printf("  written to X %.0f B/notice  damaged %.0f px/notice", double(written) / sent,
		       marks.damagedPixels / sent);
	}
	// What each further notice costs, without what the first ones made once
	// (the window's pixels, caches, message pools).
	if (!replace && residentHalf >= 0 && sent > count / 2)
		printf("  RSS %lld KiB, +%.2f KiB per further notice", residentEnd,
		       double(residentEnd - residentHalf) / (sent - count / 2));
	printf("\n");
	fflush(stdout);
}

struct Stats {
	std::vector<double> values;
	void Add(double v) { values.push_back(v); }
	double Percentile(int p)
	{
		if (values.empty())
			return 0;
		std::sort(values.begin(), values.end());
		return values[std::min(values.size() - 1, values.size() * p / 100)];
	}
};

// Time to the server's answer, idle server with one notice shown.
void AnswerRun(const Run& run)
{
	ServerProcess server(run.backend);
	if (!server.Ready())
		return;
	Stats answers;
	for (int n = 0; n < 1000; n++) {
		const auto start = Clock::now();
		Send(Notice(n, 0, "answer"));
		answers.Add(Seconds(start) * 1e6);
	}
	printf("%-8s answer   replacement sent -> answered: median %.0f us, p99 %.0f us\n",
	       run.backend, answers.Percentile(50), answers.Percentile(99));
	fflush(stdout);
}

enum class Latency { kCold, kHidden, kWarm };

// One send -> drawn trial: a notice with a one-second time-out.
void LatencyTrial(ScreenWatcher& watcher, int n, bool maps, Stats* answer, Stats* map,
                  Stats* drawn)
{
	ScreenWatcher::Marks marks;
	watcher.Pump(&marks, ScreenWatcher::Until::kNothing);
	marks = {};
	const auto start = Clock::now();
	Send(Notice(n, 1));
	answer->Add(Seconds(start) * 1e6);
	if (maps)
		watcher.Pump(&marks, ScreenWatcher::Until::kMapped);
	watcher.Pump(&marks, ScreenWatcher::Until::kQuiet);
	if (marks.mapped)
		map->Add(Seconds(start, marks.map) * 1e6);
	if (marks.damaged)
		drawn->Add(Seconds(start, marks.lastDamage) * 1e6);
}

// The window went: 150 ms of quiet follow, as before a warm trial, so that
// the next notice finds the server's threads asleep.
void AfterQuiet(ScreenWatcher& watcher)
{
	std::this_thread::sleep_for(std::chrono::milliseconds(150));
	ScreenWatcher::Marks marks;
	watcher.Pump(&marks, ScreenWatcher::Until::kNothing);
}

// Send -> drawn on the X screen. Each trial's notice has a one-second
// time-out; the next trial starts once it has gone (cold: in a new server).
void LatencyRun(const Run& run, Latency kind, int trials)
{
	Stats answer, map, drawn, started;
	std::unique_ptr<ServerProcess> server;
	std::unique_ptr<ScreenWatcher> watcher;
	for (int i = 0; i < trials; i++) {
		if (!server || kind == Latency::kCold) {
			watcher.reset();
			server.reset();
			server = std::make_unique<ServerProcess>(run.backend);
			watcher = std::make_unique<ScreenWatcher>(*run.display);
			if (!server->Ready() || !watcher->Ready())
				return;
			started.Add(server->StartSeconds() * 1e3);
			ScreenWatcher::Marks marks;
			if (kind == Latency::kWarm) {
				Send(Notice(0, 0, "keeper"));
				watcher->Pump(&marks, ScreenWatcher::Until::kQuiet);
			} else if (kind == Latency::kHidden) {
				// The first notice of the server is the cold figure's.
				Send(Notice(0, 1));
				watcher->Pump(&marks, ScreenWatcher::Until::kUnmapped);
				AfterQuiet(*watcher);
			}
		}
		LatencyTrial(*watcher, i + 1, kind != Latency::kWarm, &answer, &map, &drawn);
		if (kind == Latency::kCold)
			continue;
		// Let the notice time out, and the screen settle again.
		ScreenWatcher::Marks gone;
		watcher->Pump(&gone, kind == Latency::kWarm ? ScreenWatcher::Until::kQuiet
		                                            : ScreenWatcher::Until::kUnmapped);
		if (kind == Latency::kWarm)
			watcher->Pump(&gone, ScreenWatcher::Until::kQuiet);
		else
			AfterQuiet(*watcher);
	}
	const char* name = kind == Latency::kCold ? "cold" : kind == Latency::kHidden ? "hidden" : "warm";
	printf("%-8s latency  %-6s %d trials: answer median %.0f us", run.backend, name, trials,
	       answer.Percentile(50));
	if (kind != Latency::kWarm)
		printf(", mapped median %.0f us", map.Percentile(50));
	printf(", drawn (last damage) median %.0f us, p90 %.0f us", drawn.Percentile(50),
	       drawn.Percentile(90));
	if (kind == Latency::kCold)
		printf("; servers answering %.0f ms after their start (median)", started.Percentile(50));
	printf("\n");
	fflush(stdout);
}

// The first notices of a fresh server, one after another as in a distinct
// run: the time of each to its answer; and how long the server took from
// its start to its first answer.
void FirstRun(const Run& run, int count)
{
	ServerProcess server(run.backend);
	if (!server.Ready())
		return;
	printf("%-8s first    started and answering after %.0f ms, RSS %lld KiB idle; %d notices, ms "
	       "each to the answer:",
	       run.backend, server.StartSeconds() * 1e3, server.ResidentKiB(), count);
	for (int n = 0; n < count; n++) {
		const auto start = Clock::now();
		Send(Notice(n + 1, 0));
		printf(" %.2f", Seconds(start) * 1e3);
	}
	printf("\n");
	fflush(stdout);
}

void PrepareEnvironment()
{
	char pattern[] = "/tmp/bellwether-bench-XXXXXX";
	const std::string root = mkdtemp(pattern);
	for (const char* sub : {"/config", "/run"})
		mkdir((root + sub).c_str(), 0700);
	setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
	setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
	unsetenv("KIT_SNAPSHOT");
	unsetenv("KIT_SOUND_LOG");
	unsetenv("KIT_DESKBAR");
}

void RunAll(const Run& run, const std::vector<int>& sizes)
{
	for (int n : sizes) {
		if (n > 0)
			SendRun(run, "distinct", n);
	}
	for (int n : sizes) {
		if (n > 0)
			SendRun(run, "replace", n);
	}
	const char* only = getenv("BENCH_LATENCY");
	const std::string kinds = only && only[0] ? only : "";
	const char* trialsSet = getenv("BENCH_TRIALS");
	const int trials = trialsSet && atoi(trialsSet) > 0 ? atoi(trialsSet) : 10;
	auto wanted = [&kinds](const char* kind) {
		return kinds.empty() || kinds.find(kind) != std::string::npos;
	};
	if (kinds.empty()) {
		AnswerRun(run);
		FirstRun(run, 20);
	}
	if (run.display) {
		if (wanted("cold"))
			LatencyRun(run, Latency::kCold, trials);
		if (wanted("hidden"))
			LatencyRun(run, Latency::kHidden, trials);
		if (wanted("warm"))
			LatencyRun(run, Latency::kWarm, trials);
	}
}

} // namespace

int main(int argc, char** argv)
{
	PrepareEnvironment();
	std::string which = argc > 1 ? argv[1] : "both";
	std::vector<int> sizes;
	for (int i = 2; i < argc; i++)
		sizes.push_back(atoi(argv[i]));
	if (sizes.empty())
		sizes = {100, 1000, 10000};
	if (which != "x11" && which != "headless" && which != "both") {
		fprintf(stderr, "usage: bench_server_sender [x11|headless|both] [N ...]\n");
		return 2;
	}
	BApplication client("application/x-vnd.orrery.Bellwether-bench");

	if (which != "x11") {
		unsetenv("DISPLAY");
		RunAll(Run{"headless", nullptr}, sizes);
	}
	if (which != "headless") {
		kit::test::XvfbServer xvfb(1920, 1080);
		if (!xvfb.IsRunning()) {
			fprintf(stderr, "bench: no Xvfb: %s\n", xvfb.Error().c_str());
			return 1;
		}
		setenv("DISPLAY", xvfb.Display().c_str(), 1);
		RunAll(Run{"x11", &xvfb.Display()}, sizes);
	}
	return 0;
}
