// Whole-process figures of bellwether-notifyd, with this program as one
// client making synchronous Notify calls on a private session bus (a
// dbus-daemon of its own, a fresh bridge and server for every run):
//   distinct/s      N notices with distinct texts, never expiring, from the
//                   first call to the last reply; then until the server
//                   shows all of them; and the rate of the first and the last
//                   thousand calls, to show whether a notice costs more as
//                   more are shown
//   replacements/s  one notice updated N times (replaces_id, "value" hint)
//   Notify → drawn  a call until the headless display has written the
//                   picture that shows it (median, p99 of 100)
// For N = 1,000 and 10,000. Run by scripts/bench; prints one line a figure.
#include <gio/gio.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <Application.h>
#include <Messenger.h>

#include "Bellwether.h"

using Clock = std::chrono::steady_clock;

extern char** environ;

namespace {

// PrepareEnvironment fills this in before anything else runs. Spawn, Session and Drawn build their
// paths from it, and main deletes the folder at the end.
std::string gRoot;

double Seconds(Clock::time_point since)
{
	return std::chrono::duration<double>(Clock::now() - since).count();
}

// Starts args[0] with stdout on `out`, or on /dev/null when `out` is negative, and returns -1 on
// failure. posix_spawn does not search PATH, so args[0] must be a full path. The vector is taken
// by value because argv needs writable strings that live until the spawn. The caller still owns
// `out` and closes it.
pid_t Spawn(std::vector<std::string> args, int out = -1)
{
	std::vector<char*> argv;
	for (std::string& arg : args)
		argv.push_back(arg.data());
	argv.push_back(nullptr);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	if (out >= 0)
		posix_spawn_file_actions_adddup2(&actions, out, 1);
	else
		posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
	// Appending lets the bus and the bridge of successive runs share one log without overwriting
	// each other.
	posix_spawn_file_actions_addopen(&actions, 2, (gRoot + "/stderr.log").c_str(),
	                                 O_WRONLY | O_CREAT | O_APPEND, 0600);
	pid_t pid = -1;
	if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
		pid = -1;
	posix_spawn_file_actions_destroy(&actions);
	return pid;
}

// Has to run before the first Session, since spawned processes take their environment from this
// one.
void PrepareEnvironment()
{
	char pattern[] = "/tmp/bench-notifyd-XXXXXX";
	gRoot = mkdtemp(pattern);
	for (const char* dir : {"/home", "/config", "/data/applications", "/run", "/services"})
		std::filesystem::create_directories(gRoot + dir);
	chmod((gRoot + "/run").c_str(), 0700);
	setenv("HOME", (gRoot + "/home").c_str(), 1);
	setenv("XDG_CONFIG_HOME", (gRoot + "/config").c_str(), 1);
	setenv("XDG_DATA_HOME", (gRoot + "/data").c_str(), 1);
	setenv("XDG_RUNTIME_DIR", (gRoot + "/run").c_str(), 1);
	setenv("KIT_BACKEND", "headless", 1);
	unsetenv("DISPLAY");
	unsetenv("KIT_SNAPSHOT");
	unsetenv("KIT_SOUND_LOG");
	// The unnamed stream closes at the end of the statement, so the file is complete before any
	// process can read it.
	std::ofstream(gRoot + "/data/applications/Bellwether.desktop")
	        << "[Desktop Entry]\nType=Application\nName=Bellwether\nExec=" BELLWETHER_PROGRAM
	           "\nNoDisplay=true\nX-Kit-Signature=application/x-vnd.orrery.Bellwether\n";
	std::ofstream(gRoot + "/session.conf")
	        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
	           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
	           "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
	           "<auth>EXTERNAL</auth><servicedir>"
	        << gRoot
	        << "/services</servicedir><policy context=\"default\">"
	           "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
	           "<allow own=\"*\"/></policy>"
	           "<limit name=\"max_replies_per_connection\">50000</limit></busconfig>\n";
}

// One run's bus, bridge and server.
class Session {
public:
	// The order matters: the bus prints its address, which must be in the environment before the
	// bridge is spawned. An early return leaves fConnection null, and Call then returns false at
	// once.
	Session()
	{
		int pipeFds[2];
		if (pipe(pipeFds) != 0)
			return;
		fBus = Spawn({"/usr/bin/dbus-daemon", "--config-file=" + gRoot + "/session.conf",
		              "--nofork", "--print-address=1"},
		             pipeFds[1]);
		// With our copy of the write end open, fgets would never see end of file if the daemon
		// exited without printing an address.
		close(pipeFds[1]);
		char line[512] = {};
		FILE* in = fdopen(pipeFds[0], "r");
		if (fgets(line, sizeof line, in) == nullptr) {
			fclose(in);
			return;
		}
		fclose(in);
		line[strcspn(line, "\n")] = '\0';
		setenv("DBUS_SESSION_BUS_ADDRESS", line, 1);
		// A connection of its own, because g_bus_get_sync would hand out one shared connection,
		// while each run here has a different bus.
		fConnection = g_dbus_connection_new_for_address_sync(
		        line,
		        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
		                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
		        nullptr, nullptr, nullptr);
		fBridge = Spawn({NOTIFYD_PROGRAM});
		// Polls until the bridge answers, giving up after 2,000 tries with 5 ms between them.
		for (int i = 0; i < 2000 && !Call("GetServerInformation", nullptr); i++)
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}

	~Session()
	{
		// The server is not a child of this process, so it can't be waited for by pid. It is asked
		// to quit, then given about 2 s for its signature to disappear, so that the next run does
		// not meet the old server.
		BMessenger(Bellwether::kSignature).SendMessage(B_QUIT_REQUESTED);
		for (int i = 0; i < 400 && BMessenger(Bellwether::kSignature).IsValid(); i++)
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		if (fConnection != nullptr)
			g_object_unref(fConnection);
		for (pid_t pid : {fBridge, fBus}) {
			if (pid > 0) {
				kill(pid, SIGTERM);
				waitpid(pid, nullptr, 0);
			}
		}
	}

	// Pass `id` only for a method that replies with a single uint32, as Notify does; it stays
	// unchanged when the call fails.
	bool Call(const char* method, GVariant* arguments, guint32* id = nullptr)
	{
		if (fConnection == nullptr)
			return false;
		GVariant* reply = g_dbus_connection_call_sync(
		        fConnection, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
		        "org.freedesktop.Notifications", method, arguments, nullptr,
		        G_DBUS_CALL_FLAGS_NONE, 60000, nullptr, nullptr);
		if (reply == nullptr)
			return false;
		if (id != nullptr)
			g_variant_get(reply, "(u)", id);
		g_variant_unref(reply);
		return true;
	}

	// A `replaces` of 0 asks for a new notice, and a negative `value` leaves the hint out. Returns
	// 0 when the call fails. The final 0 in the arguments is the time-out: never expire.
	guint32 Notify(const std::string& summary, const std::string& body, guint32 replaces,
	               int32 value)
	{
		GVariantBuilder hints;
		g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
		if (value >= 0)
			g_variant_builder_add(&hints, "{sv}", "value", g_variant_new_int32(value));
		const gchar* noActions[] = {nullptr};
		guint32 id = 0;
		Call("Notify",
		     g_variant_new("(susss^asa{sv}i)", "bench", replaces, "", summary.c_str(),
		                   body.c_str(), noActions, &hints, 0),
		     &id);
		return id;
	}

private:
	pid_t fBus = -1;
	pid_t fBridge = -1;
	GDBusConnection* fConnection = nullptr;
};

// Asks the server directly, not over D-Bus. The time-outs are in microseconds: 5 s to deliver, 60
// s for the reply. Gives -1 on failure.
int32 CountNotices()
{
	BMessage request(B_COUNT_PROPERTIES), reply;
	request.AddSpecifier(Bellwether::kMessageProperty);
	if (BMessenger(Bellwether::kSignature).SendMessage(&request, &reply, 5'000'000, 60'000'000) !=
	    B_OK)
		return -1;
	return reply.GetInt32("result", -1);
}

void Distinct(int n)
{
	Session session;
	// Keeps the server's start out of the timing. This notice stays shown, hence the n + 1 below.
	session.Notify("warm-up", "starts the server", 0, -1);
	const auto start = Clock::now();
	auto batch = Clock::now();
	double first = 0, last = 0;
	for (int i = 0; i < n; i++) {
		if (i % 1000 == 0)
			batch = Clock::now();
		session.Notify("Notice " + std::to_string(i),
		               "Body of notice number " + std::to_string(i) + ": a short line of text", 0,
		               -1);
		// For n = 10,000, `first` covers calls 0 to 999 and `last` calls 9,000 to 9,999. For n =
		// 1,000 both are the same batch.
		if (i % 1000 == 999) {
			const double rate = 1000 / Seconds(batch);
			if (i == 999)
				first = rate;
			last = rate;
		}
	}
	const double calls = Seconds(start);
	// A reply can come before its notice is shown, so the count is polled. `shown` runs from the
	// same start and includes the time of the calls.
	while (CountNotices() < n + 1)
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	const double shown = Seconds(start);
	printf("distinct notices, N = %d: %.0f calls/s; all %d shown after %.2f s (%.0f/s); "
	       "first 1,000 at %.0f/s, last 1,000 at %.0f/s\n",
	       n, n / calls, n, shown, n / shown, first, last);
}

void Replacements(int n)
{
	Session session;
	const guint32 id = session.Notify("Copying files", "0 of many done", 0, 0);
	const auto start = Clock::now();
	// The value cycles through 0 to 100: i = 100 sends 100, i = 101 sends 0 again.
	for (int i = 0; i < n; i++)
		session.Notify("Copying files", std::to_string(i) + " of many done", id, i % 101);
	const double calls = Seconds(start);
	printf("replacements, N = %d: %.0f calls/s (%d shown)\n", n, n / calls, CountNotices());
}

// Waits until the snapshot is renamed into place; false after 5 s.
bool WaitForPicture(int watch, const std::string& name)
{
	char buffer[4096] __attribute__((aligned(8)));
	const auto deadline = Clock::now() + std::chrono::seconds(5);
	while (Clock::now() < deadline) {
		// The short poll lets the deadline be checked even when no event arrives.
		pollfd fd{watch, POLLIN, 0};
		if (poll(&fd, 1, 100) <= 0)
			continue;
		const ssize_t length = read(watch, buffer, sizeof buffer);
		for (ssize_t at = 0; at < length;) {
			const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
			if (event->len > 0 && name == event->name)
				return true;
			// Events vary in length, and `len` includes the name's padding: "screen.png" with its
			// terminator takes 16 bytes, so the next event starts 32 bytes on.
			at += sizeof(inotify_event) + event->len;
		}
	}
	return false;
}

void Drawn()
{
	const std::string folder = gRoot + "/pictures";
	std::filesystem::create_directories(folder);
	// Set before the Session so that its processes inherit it; the inner block ends the Session
	// before the variable is removed.
	setenv("KIT_SNAPSHOT", (folder + "/screen.png").c_str(), 1);
	{
		Session session;
		const int watch = inotify_init1(IN_CLOEXEC);
		inotify_add_watch(watch, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
		guint32 id = session.Notify("Latency", "first", 0, -1);
		// Uses up the first notice's picture so that it is not taken for the first update's.
		WaitForPicture(watch, "screen.png");
		std::vector<double> replaced, added;
		for (int i = 0; i < 100; i++) {
			auto start = Clock::now();
			session.Notify("Latency", "update " + std::to_string(i), id, -1);
			// A sample that times out is left out, not recorded as 5 s.
			if (WaitForPicture(watch, "screen.png"))
				replaced.push_back(Seconds(start) * 1e3);
			start = Clock::now();
			session.Notify("Added " + std::to_string(i), "one more", 0, -1);
			if (WaitForPicture(watch, "screen.png"))
				added.push_back(Seconds(start) * 1e3);
		}
		close(watch);
		for (auto* samples : {&replaced, &added}) {
			std::sort(samples->begin(), samples->end());
			// Keeps the indexing below valid; a figure without samples prints as -1.00.
			if (samples->empty())
				samples->push_back(-1);
		}
		// With all 100 samples the median is index 50 and p99 is index 99, the slowest one.
		printf("Notify -> drawn (headless picture written): replacement median %.2f ms, p99 %.2f "
		       "ms; new notice median %.2f ms, p99 %.2f ms (up to 100 shown)\n",
		       replaced[replaced.size() / 2], replaced[replaced.size() * 99 / 100],
		       added[added.size() / 2], added[added.size() * 99 / 100]);
	}
	unsetenv("KIT_SNAPSHOT");
}

} // namespace

int main()
{
	// Line buffering shows each figure as its run ends, even through a pipe.
	setvbuf(stdout, nullptr, _IOLBF, 0);
	PrepareEnvironment();
	BApplication client("application/x-vnd.orrery.bellwether-notifyd-bench");
	for (int n : {1000, 10000}) {
		Distinct(n);
		Replacements(n);
	}
	Drawn();
	std::filesystem::remove_all(gRoot);
	return 0;
}
