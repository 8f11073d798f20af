// How long a click that launches a program keeps a window from its next
// message. A looper stands in for the notification window: it handles a
// click by launching (BRoster::Launch by signature, with a message for the
// application) a kit application that never comes up to serve, and the
// time measured runs from posting the click to the reply to the message
// sent right after it. The launched program is ended after each round, and
// its dropped message logged.
#include <benchmark/benchmark.h>

#include <Looper.h>
#include <Message.h>
#include <Messenger.h>
#include <Roster.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "roster/PendingLaunches.h"

namespace {

const char kNever[] = "application/x-vnd.orrery.bench-never-serves";

class Clicker : public BLooper {
public:
	Clicker() : BLooper("clicker") {}
	void MessageReceived(BMessage* message) override
	{
		if (message->what == 'clik') {
			BMessage note('note');
			BList messages;
			messages.AddItem(&note);
			be_roster->Launch(kNever, &messages, &fTeam);
			return;
		}
		if (message->what == 'ping') {
			BMessage reply(B_REPLY);
			reply.AddInt32("team", fTeam);
			message->SendReply(&reply);
			return;
		}
		BLooper::MessageReceived(message);
	}

private:
	team_id fTeam = -1;
};

void BM_ClickThatLaunchesThenNextMessage(benchmark::State& state)
{
	const char* tmp = getenv("TMPDIR");
	std::string data = std::string(tmp ? tmp : "/tmp") + "/bellwether-bench-launch-" +
	                   std::to_string(getpid());
	std::filesystem::create_directories(data + "/applications");
	std::ofstream(data + "/applications/bench-never.desktop")
	        << "[Desktop Entry]\nType=Application\nName=Never\nExec=/bin/sleep 600\n"
	        << "X-Kit-Signature=" << kNever << "\n";
	setenv("XDG_DATA_HOME", data.c_str(), 1);

	Clicker* clicker = new Clicker;
	clicker->Run();
	BMessenger window(clicker);
	for (auto _ : state) {
		auto start = std::chrono::steady_clock::now();
		window.SendMessage('clik');
		BMessage reply;
		window.SendMessage('ping', &reply);
		auto elapsed = std::chrono::steady_clock::now() - start;
		state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
		state.PauseTiming();
		team_id team = reply.GetInt32("team", -1);
		if (team > 0)
			kill(team, SIGKILL);
		// The next click starts the program anew rather than joining this
		// start's queue.
		kit::roster::PendingLaunches::Shared().WaitForAll();
		state.ResumeTiming();
	}
	clicker->Lock();
	clicker->Quit();
	std::filesystem::remove_all(data);
}
BENCHMARK(BM_ClickThatLaunchesThenNextMessage)
        ->UseManualTime()
        ->Iterations(50)
        ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
