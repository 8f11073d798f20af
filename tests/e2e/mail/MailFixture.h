// Helpers of the mail daemon's end-to-end tests: the programs of the build
// tree, a receiver that stands in for the server under its signature and
// counts what it gets, Maildir files, and --deliver with a file on standard
// input.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <Application.h>
#include <Message.h>

#include "Bellwether.h"

namespace mailtest {

std::string DaemonProgram();
std::string FilterAddOn();

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
// The names in a folder, dot files left out.
std::set<std::string> ListFolder(const std::string& directory);

// A message written to tmp/ and renamed into new/, as a fetcher does.
void DropIntoNew(const std::string& maildir, const std::string& name, const std::string& bytes);

// Runs mail_daemon with `args` and the file `input` on standard input, to
// its end; its exit status, and what it wrote in `out` and `errors`.
int RunDaemon(const std::vector<std::string>& args, const std::string& input,
              std::string* out = nullptr, std::string* errors = nullptr);
// The same for any program.
int RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string& input, std::string* out = nullptr,
               std::string* errors = nullptr);

// The server's stand-in: runs in the test's main thread (RunWhile), keeps
// every notice, and lets a helper thread wait for a number of them.
class NoticeReceiver : public BApplication {
public:
	NoticeReceiver() : BApplication(Bellwether::kSignature) {}

	void MessageReceived(BMessage* message) override;

	// Runs the application while `body` runs in a helper thread, until the
	// body returns.
	void RunWhile(const std::function<void()>& body);
	// Waits (bounded) until `count` notices arrived.
	bool WaitFor(size_t count, int seconds = 60);
	std::vector<BMessage> Notices();

private:
	std::mutex fLock;
	std::condition_variable fArrived;
	std::vector<BMessage> fNotices;
};

// A process's peak resident memory in kilobytes (VmHWM), or -1.
long PeakMemoryKB(int pid);

} // namespace mailtest
