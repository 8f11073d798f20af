/*
 * Runs a program to its end with files as its standard streams, and collects the notices that
 * reach this process as an application. Test bodies run in a helper thread while the message loop
 * holds the calling thread; the two share the notice list under one lock, and each arrival wakes
 * the waiters. Mail files are written whole in tmp/ before a rename shows them in new/.
 */
#include "MailFixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "TestEnvironment.h"

extern char** environ;

namespace mailtest {

std::string DaemonProgram()
{
	return kit::test::BinaryDir() + "/hosts/mail/daemon/mail_daemon";
}

std::string FilterAddOn()
{
	return kit::test::BinaryDir() + "/mail_filter/BellwetherDisplay.so";
}

std::string ReadFile(const std::string& path)
{
	return kit::test::ReadFile(path);
}

void WriteFile(const std::string& path, const std::string& bytes)
{
	// The temporary stream closes at the end of the statement, so the bytes are in the file before
	// a caller renames or reads it.
	std::ofstream(path, std::ios::binary) << bytes;
}

std::set<std::string> ListFolder(const std::string& directory)
{
	return kit::test::ListFolder(directory);
}

void DropIntoNew(const std::string& maildir, const std::string& name, const std::string& bytes)
{
	WriteFile(maildir + "/tmp/" + name, bytes);
	// A failed assertion returns from this helper only; the calling test goes on.
	ASSERT_EQ(rename((maildir + "/tmp/" + name).c_str(), (maildir + "/new/" + name).c_str()), 0);
}

int RunDaemon(const std::vector<std::string>& args, const std::string& input, std::string* out,
              std::string* errors)
{
	return RunProgram(DaemonProgram(), args, input, out, errors);
}

int RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string& input, std::string* out, std::string* errors)
{
	const std::string root = kit::test::PrivateRoot();
	static int runs = 0;
	// The counter gives each run its own pair, such as deliver-1.out and deliver-1.out.err, so a
	// later run does not overwrite earlier output.
	const std::string outPath = root + "/deliver-" + std::to_string(++runs) + ".out";
	const std::string errPath = outPath + ".err";
	std::vector<std::string> strings{program};
	strings.insert(strings.end(), args.begin(), args.end());
	std::vector<char*> argv;
	// By reference, since argv points into these strings; they must stay unchanged until the
	// spawn.
	for (std::string& arg : strings)
		argv.push_back(arg.data());
	argv.push_back(nullptr);

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
	                                 0600);
	posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
	                                 0600);
	pid_t pid = -1;
	int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	if (spawned != 0)
		return -1;
	int status = 0;
	if (waitpid(pid, &status, 0) != pid)
		return -1;
	if (out)
		*out = ReadFile(outPath);
	if (errors)
		*errors = ReadFile(errPath);
	// An exit status of 3 gives 3, death by a signal -2; -1 above means the program was not
	// started or not waited for.
	return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

void NoticeReceiver::MessageReceived(BMessage* message)
{
	if (message->what != Bellwether::kNotificationMessage)
		return BApplication::MessageReceived(message);
	std::lock_guard lock(fLock);
	fNotices.push_back(*message);
	fArrived.notify_all();
}

void NoticeReceiver::RunWhile(const std::function<void()>& body)
{
	std::thread helper([&] {
		body();
		// Posted from the helper to end Run() below; join() then keeps `body` and its captures
		// valid until the thread is done.
		PostMessage(B_QUIT_REQUESTED);
	});
	Run();
	helper.join();
}

bool NoticeReceiver::WaitFor(size_t count, int seconds)
{
	std::unique_lock lock(fLock);
	// The count is tested before sleeping, so notices that came earlier are included; false means
	// the time ran out.
	return fArrived.wait_for(lock, std::chrono::seconds(seconds),
	                         [&] { return fNotices.size() >= count; });
}

std::vector<BMessage> NoticeReceiver::Notices()
{
	std::lock_guard lock(fLock);
	return fNotices;
}

long PeakMemoryKB(int pid)
{
	std::ifstream status("/proc/" + std::to_string(pid) + "/status");
	std::string line;
	while (std::getline(status, line)) {
		// For "VmHWM:    5120 kB", stol skips the blanks after the six-character label and stops
		// at the unit, giving 5120.
		if (line.rfind("VmHWM:", 0) == 0)
			return std::stol(line.substr(6));
	}
	return -1;
}

} // namespace mailtest
