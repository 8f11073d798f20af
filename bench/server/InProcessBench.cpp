// Benchmarks of the server inside one process: a real InfoApp and
// InfoWindow on the headless display.
//   BM_LayoutLongBody   lays out one notice with a 32 KB body
//   BM_LayoutLongJapaneseBody  the same with Japanese text (no spaces: it
//                       breaks between characters)
//   BM_Restack/1000     one re-stack (ResizeAll) of a window with 1,000 notices
//   BM_RestackMoving/N  one re-stack in which all N notices move
//   BM_SendToPixels     from sending a notice to the application until the
//                       window has presented its pixels (median and 99th
//                       percentile as counters, in microseconds)
//   BM_NewNoticeWhileShown/N  the same for a new notice (distinct texts)
//                       with N notices shown, which all move down; the
//                       process's CPU time per notice as a counter (less
//                       swayed than the time by other work on the machine)
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <Application.h>
#include <Font.h>
#include <Looper.h>
#include <Messenger.h>
#include <Window.h>

#include "Bellwether.h"
#include "FontMetrics.h"
#include "InfoApp.h"
#include "InfoView.h"
#include "InfoWindow.h"
#include "RecordingDisplay.h"
#include "TextLayout.h"
#ifdef BELLWETHER_BENCH_X11
#include "X11Display.h"
#include "XvfbServer.h"
#endif

using namespace Bellwether;

namespace {

bwbench::RecordingDisplay* gDisplay = nullptr;

// One server for the whole program, running in a thread of its own.
class Server {
public:
	static Server& Get()
	{
		static Server server;
		return server;
	}
	InfoWindow* Window() const { return fWindow; }

	BMessage Send(const BMessage& message)
	{
		BMessage request(message);
		BMessage reply;
		BMessenger(be_app).SendMessage(&request, &reply);
		return reply;
	}
	void Clear()
	{
		fWindow->Lock();
		std::vector<BMessage> removals;
		for (int32 i = 0; i < fWindow->CountInfoViews(); i++)
			removals.push_back(fWindow->InfoViewAt(i)->RemovalMessage());
		fWindow->Unlock();
		for (BMessage& removal : removals)
			BMessenger(fWindow).SendMessage(&removal);
		Sync();
	}
	void Sync()
	{
		BMessage ping('sync');
		BMessage reply;
		BMessenger(fWindow).SendMessage(&ping, &reply);
		BMessenger(fWindow).SendMessage(&ping, &reply);
	}

private:
	Server()
	{
		std::mutex lock;
		std::condition_variable started;
		fThread = std::thread([&] {
			InfoApp app;
			{
				std::lock_guard guard(lock);
				fWindow = app.NotificationWindow();
			}
			started.notify_all();
			app.Run();
		});
		std::unique_lock guard(lock);
		started.wait(guard, [&] { return fWindow != nullptr; });
		fThread.detach();
	}
	std::thread fThread;
	InfoWindow* fWindow = nullptr;
};

BMessage Notice(const std::string& title, const std::string& content, int32 timeout = 0)
{
	BMessage message(kNotificationMessage);
	message.AddString(kAppField, "Benchmark");
	message.AddString(kTitleField, title.c_str());
	message.AddString(kContentField, content.c_str());
	message.AddInt32(kTimeoutField, timeout);
	return message;
}

void BM_LayoutLongBody(benchmark::State& state)
{
	std::string body;
	while (body.size() < 32 * 1024)
		body += "The quick brown fox jumps over the lazy dog, then/back-again. ";
	body.resize(32 * 1024);
	LayoutInput input;
	input.app = "Benchmark";
	input.title = "A long body";
	input.text = body.c_str();
	input.width = 296;
	SystemFontMetrics metrics;
	size_t lines = 0;
	for (auto _ : state) {
		LayoutResult result = LayOutText(input, metrics);
		lines = result.lines.size();
		benchmark::DoNotOptimize(result);
	}
	state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_LayoutLongBody)->Unit(benchmark::kMillisecond);

void BM_LayoutLongJapaneseBody(benchmark::State& state)
{
	std::string body;
	while (body.size() < 32 * 1024)
		body += "通知ウィンドウは、デスクトップのパネルの横に新しい順に並べて表示します。";
	LayoutInput input;
	input.app = "Benchmark";
	input.title = "A long Japanese body";
	input.text = body.c_str();
	input.width = 296;
	SystemFontMetrics metrics;
	size_t lines = 0;
	for (auto _ : state) {
		LayoutResult result = LayOutText(input, metrics);
		lines = result.lines.size();
		benchmark::DoNotOptimize(result);
	}
	state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_LayoutLongJapaneseBody)->Unit(benchmark::kMillisecond);

void BM_Restack(benchmark::State& state)
{
	Server& server = Server::Get();
	server.Clear();
	for (int64 i = 0; i < state.range(0); i++)
		server.Send(Notice("Notice " + std::to_string(i), "Some text of a notice"));
	server.Sync();
	InfoWindow* window = server.Window();
	for (auto _ : state) {
		window->Lock();
		window->ResizeAll();
		window->Unlock();
	}
	state.counters["notices"] = static_cast<double>(window->CountInfoViews());
	server.Clear();
}
BENCHMARK(BM_Restack)->Arg(1000)->Unit(benchmark::kMillisecond);

// A re-stack in which every notice moves, as after a new notice on top: the
// newest notice's body alternates between one and two lines, so each pass
// moves all the others by one line height. The relayout of that one notice
// is not timed; "per_notice" is the pass's cost per notice shown (seconds).
void BM_RestackMoving(benchmark::State& state)
{
	Server& server = Server::Get();
	server.Clear();
	for (int64 i = 0; i < state.range(0); i++)
		server.Send(Notice("Notice " + std::to_string(i), "Some text of a notice"));
	server.Sync();
	InfoWindow* window = server.Window();
	InfoView* newest = window->InfoViewAt(window->CountInfoViews() - 1);
	bool twoLines = false;
	for (auto _ : state) {
		state.PauseTiming();
		window->Lock();
		twoLines = !twoLines;
		newest->SetText(newest->App().String(), newest->Title().String(),
		                twoLines ? "Some text of a notice\nand a second line" : "Some text",
		                newest->Bounds().Width());
		state.ResumeTiming();
		window->ResizeAll();
		state.PauseTiming();
		window->Unlock();
		state.ResumeTiming();
	}
	state.counters["notices"] = static_cast<double>(window->CountInfoViews());
	state.counters["per_notice"] = benchmark::Counter(
	        static_cast<double>(window->CountInfoViews()),
	        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
	server.Clear();
}
BENCHMARK(BM_RestackMoving)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Where the answers to notices sent without waiting go: a sender of its own,
// as another program would be (answers to the server's own application
// would queue behind the notices it is forwarding).
BLooper* ReplySink()
{
	static BLooper* sink = [] {
		BLooper* looper = new BLooper("reply sink");
		looper->Run();
		return looper;
	}();
	return sink;
}

// Heap bytes that 1,000 shown notices (without icons) take in the server
// (resident memory per notice: bench_server_sender).
void BM_MemoryPerNotice(benchmark::State& state)
{
	Server& server = Server::Get();
	server.Clear();
	double perNotice = 0;
	for (auto _ : state) {
		const size_t before = mallinfo2().uordblks;
		for (int64 i = 0; i < state.range(0); i++)
			server.Send(Notice("Notice " + std::to_string(i), "Some text of a notice"));
		server.Sync();
		const size_t after = mallinfo2().uordblks;
		perNotice = (static_cast<double>(after) - before) / state.range(0);
		state.PauseTiming();
		server.Clear();
		state.ResumeTiming();
	}
	state.counters["bytes_per_notice"] = perNotice;
}
BENCHMARK(BM_MemoryPerNotice)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SendToPixels(benchmark::State& state)
{
	Server& server = Server::Get();
	server.Clear();
	std::vector<double> latencies;
	int64 n = 0;
	for (auto _ : state) {
		// A notice that replaces the previous one keeps the window small.
		BMessage notice = Notice("Latency " + std::to_string(n++), "Measured");
		notice.AddString(kMessageIDField, "latency");
		const int64 before = gDisplay->Presents();
		const auto start = std::chrono::steady_clock::now();
		BMessenger(be_app).SendMessage(&notice, ReplySink());
		if (!gDisplay->WaitForPresentAfter(before, 5'000'000)) {
			state.SkipWithError("no pixels within 5 s");
			break;
		}
		latencies.push_back(
		        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
		                .count());
	}
	if (!latencies.empty()) {
		std::sort(latencies.begin(), latencies.end());
		state.counters["median_us"] = latencies[latencies.size() / 2];
		state.counters["p99_us"] = latencies[latencies.size() * 99 / 100];
	}
	server.Clear();
}
BENCHMARK(BM_SendToPixels)->Iterations(2000)->Unit(benchmark::kMicrosecond);

double ProcessCpuSeconds()
{
	timespec now{};
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
	return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

void BM_NewNoticeWhileShown(benchmark::State& state)
{
	Server& server = Server::Get();
	server.Clear();
	int64 n = 0;
	for (; n < state.range(0); n++)
		server.Send(
		        Notice("Notice number " + std::to_string(n), "Distinct text " + std::to_string(n)));
	server.Sync();
	const double cpuStart = ProcessCpuSeconds();
	int64 sent = 0;
	for (auto _ : state) {
		BMessage notice =
		        Notice("Notice number " + std::to_string(n), "Distinct text " + std::to_string(n));
		n++;
		const int64 before = gDisplay->Presents();
		BMessenger(be_app).SendMessage(&notice, ReplySink());
		if (!gDisplay->WaitForPresentAfter(before, 5'000'000)) {
			state.SkipWithError("no pixels within 5 s");
			break;
		}
		sent++;
	}
	if (sent > 0)
		state.counters["cpu_us"] =
		        (ProcessCpuSeconds() - cpuStart) * 1e6 / static_cast<double>(sent);
	server.Clear();
}
BENCHMARK(BM_NewNoticeWhileShown)->Arg(100)->Iterations(500)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
	unsetenv("KIT_SNAPSHOT");
#ifdef BELLWETHER_BENCH_X11
	// The same measures on the x11 display, under a private Xvfb.
	kit::test::XvfbServer xvfb;
	if (!xvfb.IsRunning()) {
		fprintf(stderr, "bench: no Xvfb: %s\n", xvfb.Error().c_str());
		return 1;
	}
	setenv("DISPLAY", xvfb.Display().c_str(), 1);
	setenv("KIT_BACKEND", "x11", 1);
	status_t error = B_OK;
	std::unique_ptr<kit::DisplayBackend> x11 = kit::CreateX11Backend(&error);
	if (!x11) {
		fprintf(stderr, "bench: the x11 display does not start (%d)\n", static_cast<int>(error));
		return 1;
	}
	auto display = std::make_unique<bwbench::RecordingDisplay>(std::move(x11));
#else
	setenv("KIT_BACKEND", "headless", 1);
	auto display = std::make_unique<bwbench::RecordingDisplay>();
#endif
	gDisplay = display.get();
	kit::SetDisplay(std::move(display));
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
