// A burst through the whole mail daemon: N messages (default 1000) renamed
// into a watched Maildir's new/ at once, timed from the first rename to the
// N-th notice at a receiver that stands in for the server under its
// signature. Prints messages per second and the daemon's peak memory.
//   bench_mail_burst [N]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include <Application.h>
#include <FindDirectory.h>
#include <Message.h>

#include "Bellwether.h"

// Times a burst of mail with two threads and a child process. The main thread runs the receiver's
// message loop, while a helper thread starts the daemon, prepares the files, renames them and
// waits for the count. The threads share the receiver's counter, guarded by its lock, and the
// result, which main reads only after the join. The helper ends the loop by posting
// B_QUIT_REQUESTED.
extern char** environ;

namespace {

class Receiver : public BApplication {
public:
	Receiver() : BApplication(Bellwether::kSignature) {}
	void MessageReceived(BMessage* message) override
	{
		// Other messages go to the base class, which the quit request at the end relies on.
		if (message->what != Bellwether::kNotificationMessage)
			return BApplication::MessageReceived(message);
		std::lock_guard lock(fLock);
		fCount++;
		fArrived.notify_all();
	}
	// Returns false if the time runs out first. The count runs from construction and is checked
	// before sleeping, so notices that came before the call are not missed.
	bool WaitFor(long count, int seconds)
	{
		std::unique_lock lock(fLock);
		return fArrived.wait_for(lock, std::chrono::seconds(seconds),
		                         [&] { return fCount >= count; });
	}

private:
	std::mutex fLock;
	std::condition_variable fArrived;
	long fCount = 0;
};

std::string Slurp(const std::string& path)
{
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

// Reads the peak resident size: from a line like "VmHWM: 12345 kB" stol skips the blanks and stops
// at the unit, giving 12345. Gives -1 when there is no such line.
long PeakKB(pid_t pid)
{
	std::ifstream status("/proc/" + std::to_string(pid) + "/status");
	std::string line;
	while (std::getline(status, line)) {
		if (line.rfind("VmHWM:", 0) == 0)
			return std::stol(line.substr(6));
	}
	return -1;
}

} // namespace

int main(int argc, char** argv)
{
	const long count = argc > 1 ? atol(argv[1]) : 1000;
	// mkdtemp writes the final name into this array, so it cannot be a constant string.
	char pattern[] = "/tmp/bench-mail-burst-XXXXXX";
	const std::string root = mkdtemp(pattern);
	// A private runtime directory: the receiver is the only "server".
	setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
	mkdir((root + "/run").c_str(), 0700);
	const std::string maildir = root + "/Maildir";
	// The empty suffix comes first, since mkdir needs the parent folder to exist.
	for (const char* sub : {"", "/tmp", "/new", "/cur"})
		mkdir((maildir + sub).c_str(), 0700);

	// Created after the runtime directory is set and before the daemon starts, so that the daemon
	// finds a receiver there.
	Receiver receiver;
	int result = 0;
	std::thread helper([&] {
		// The daemon's standard output goes here and is polled up to 2000 times, 5 ms apart, so
		// for about 10 s of sleep at most.
		const std::string out = root + "/daemon.out";
		std::vector<std::string> args = {BELLWETHER_MAIL_DAEMON, "--maildir", maildir, "--folder",
		                                 root + "/in", "--filter", BELLWETHER_FILTER};
		std::vector<char*> argv;
		for (std::string& arg : args)
			argv.push_back(arg.data());
		argv.push_back(nullptr);
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
		                                 0600);
		pid_t daemon = -1;
		posix_spawn(&daemon, argv[0], &actions, nullptr, argv.data(), environ);
		posix_spawn_file_actions_destroy(&actions);
		// Ready once it says it watches (its first line).
		for (int i = 0; i < 2000 && Slurp(out).find("watching") == std::string::npos; i++)
			std::this_thread::sleep_for(std::chrono::milliseconds(5));

		// Written to tmp/ before the clock starts; the renames then make each message appear in
		// new/ complete.
		for (long i = 0; i < count; i++) {
			std::ofstream(maildir + "/tmp/m" + std::to_string(i))
			        << "From: Burst <burst@example.org>\nSubject: burst " << i
			        << "\nDate: Tue, 22 Dec 2026 09:00:00 +0000\n\n" << std::string(2000, 'x') << "\n";
		}
		auto start = std::chrono::steady_clock::now();
		for (long i = 0; i < count; i++) {
			std::string name = "m" + std::to_string(i);
			rename((maildir + "/tmp/" + name).c_str(), (maildir + "/new/" + name).c_str());
		}
		bool all = receiver.WaitFor(count, 300);
		double seconds =
		        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		// Read before the kill, as the memory figures are gone once the process has ended.
		long peak = PeakKB(daemon);
		kill(daemon, SIGTERM);
		waitpid(daemon, nullptr, 0);
		if (!all) {
			fprintf(stderr, "bench_mail_burst: not every notice arrived\n");
			result = 1;
		} else {
			printf("mail burst: %ld messages in %.3f s: %.0f messages/s; daemon peak memory %ld KiB\n",
			       count, seconds, count / seconds, peak);
		}
		// Posted on failure too, or Run() below would not return.
		receiver.PostMessage(B_QUIT_REQUESTED);
	});
	receiver.Run();
	helper.join();
	// With an error code, a failed cleanup does not throw and the result is kept.
	std::error_code ignored;
	std::filesystem::remove_all(root, ignored);
	return result;
}
