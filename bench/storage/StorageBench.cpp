/*
 * Times attribute reads, attribute writes and node-monitor delivery, each on a temporary file that
 * the benchmark creates and unlinks itself. The latency case adds a looper: its thread counts
 * notifications under a mutex, while the benchmark thread blocks until its latest write has been
 * counted.
 */
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>

#include "AppDefs.h"
#include "File.h"
#include "Looper.h"
#include "Node.h"
#include "NodeMonitor.h"
#include "TypeConstants.h"

namespace {

std::string TempFile()
{
	// A writable array, because mkstemp replaces the X's in place; the file stays on disk for the
	// caller to unlink.
	char pattern[] = "/tmp/kit-bench-XXXXXX";
	int fd = mkstemp(pattern);
	if (fd >= 0)
		close(fd);
	return pattern;
}

// The four reads of a settings reload.
void BM_SettingsReload(benchmark::State& state)
{
	std::string path = TempFile();
	{
		BNode node(path.c_str());
		float width = 300;
		int16 icon = 16;
		int32 time = 10;
		node.WriteAttr("windowWidth", B_FLOAT_TYPE, 0, &width, 4);
		node.WriteAttr("iconSize", B_INT16_TYPE, 0, &icon, 2);
		node.WriteAttr("displayTime", B_INT32_TYPE, 0, &time, 4);
		node.WriteAttr("titlePosition", B_INT16_TYPE, 0, &icon, 2);
	}
	for (auto _ : state) {
		// Opened inside the loop, so each iteration also pays for constructing and destroying the
		// node.
		BNode node(path.c_str());
		float width;
		int16 icon;
		int32 time, layout = 0;
		benchmark::DoNotOptimize(node.ReadAttr("windowWidth", B_FLOAT_TYPE, 0, &width, 4));
		benchmark::DoNotOptimize(node.ReadAttr("iconSize", B_INT16_TYPE, 0, &icon, 2));
		benchmark::DoNotOptimize(node.ReadAttr("displayTime", B_INT32_TYPE, 0, &time, 4));
		benchmark::DoNotOptimize(node.ReadAttr("titlePosition", B_INT16_TYPE, 0, &layout, 4));
	}
	unlink(path.c_str());
}
BENCHMARK(BM_SettingsReload);

void BM_WriteAttr(benchmark::State& state)
{
	std::string path = TempFile();
	BNode node(path.c_str());
	int32 value = 0;
	for (auto _ : state) {
		value++;
		benchmark::DoNotOptimize(node.WriteAttr("displayTime", B_INT32_TYPE, 0, &value, 4));
	}
	unlink(path.c_str());
}
BENCHMARK(BM_WriteAttr);

class Arrivals : public BLooper {
public:
	void MessageReceived(BMessage* message) override
	{
		if (message->what != B_NODE_MONITOR)
			return BLooper::MessageReceived(message);
		std::lock_guard lock(fLock);
		fCount++;
		fArrived.notify_all();
	}
	void WaitFor(long count)
	{
		std::unique_lock lock(fLock);
		// Testing the count rather than the wakeup means a notification that arrives before the
		// wait begins is not lost.
		fArrived.wait(lock, [&] { return fCount >= count; });
	}

private:
	std::mutex fLock;
	std::condition_variable fArrived;
	long fCount = 0;
};

// From WriteAttr to the B_NODE_MONITOR message in the watching looper.
void BM_MonitorLatency(benchmark::State& state)
{
	std::string path = TempFile();
	BNode node(path.c_str());
	node_ref ref;
	node.GetNodeRef(&ref);
	// Allocated with new because Quit() deletes the looper.
	Arrivals* looper = new Arrivals;
	looper->Run();
	watch_node(&ref, B_WATCH_ATTR, BMessenger(NULL, looper));
	int32 value = 0;
	long expected = 0;
	for (auto _ : state) {
		value++;
		node.WriteAttr("displayTime", B_INT32_TYPE, 0, &value, 4);
		// The total is cumulative: the third iteration returns once three notifications have been
		// counted.
		looper->WaitFor(++expected);
	}
	stop_watching(BMessenger(NULL, looper));
	// Quit() requires the looper to be locked by its caller.
	looper->Lock();
	looper->Quit();
	unlink(path.c_str());
}
// Wall time, since the benchmark thread sleeps in WaitFor and its CPU time would leave that wait
// out.
BENCHMARK(BM_MonitorLatency)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
