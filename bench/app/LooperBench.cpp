// Messages posted from one thread and handled by a looper. Target: at least
// 1,000,000 messages per second.
#include <benchmark/benchmark.h>

#include <Looper.h>
#include <Messenger.h>

#include <condition_variable>
#include <mutex>

namespace {

// Counts what it handles and tells when a number is reached.
class Counter : public BLooper {
public:
	Counter() : BLooper("counter") {}
	void MessageReceived(BMessage*) override
	{
		if (++fHandled == fTarget) {
			std::lock_guard lock(fLock);
			fDone = true;
			fReached.notify_all();
		}
	}
	void Expect(int64 count)
	{
		std::lock_guard lock(fLock);
		fHandled = 0;
		fTarget = count;
		fDone = false;
	}
	void Wait()
	{
		std::unique_lock lock(fLock);
		fReached.wait(lock, [this] { return fDone; });
	}

private:
	std::mutex fLock;
	std::condition_variable fReached;
	int64 fHandled = 0; // looper thread only, between Expect and Wait
	int64 fTarget = 0;
	bool fDone = false;
};

constexpr int64 kBatch = 100'000;

void PostToLooper(benchmark::State& state)
{
	auto* looper = new Counter;
	looper->Run();
	for (auto _ : state) {
		looper->Lock();
		looper->Expect(kBatch);
		looper->Unlock();
		for (int64 i = 0; i < kBatch; i++)
			looper->PostMessage('tick');
		looper->Wait();
	}
	state.SetItemsProcessed(state.iterations() * kBatch);
	looper->Lock();
	looper->Quit();
}
BENCHMARK(PostToLooper)->UseRealTime()->Unit(benchmark::kMillisecond);

void SendThroughMessenger(benchmark::State& state)
{
	auto* looper = new Counter;
	looper->Run();
	BMessenger messenger(looper);
	BMessage message('tick');
	message.AddInt32("index", 0);
	for (auto _ : state) {
		looper->Lock();
		looper->Expect(kBatch);
		looper->Unlock();
		for (int64 i = 0; i < kBatch; i++)
			messenger.SendMessage(&message);
		looper->Wait();
	}
	state.SetItemsProcessed(state.iterations() * kBatch);
	looper->Lock();
	looper->Quit();
}
BENCHMARK(SendThroughMessenger)->UseRealTime()->Unit(benchmark::kMillisecond);

// A request and its answer: the cost of one synchronous send.
class Echo : public BLooper {
public:
	Echo() : BLooper("echo") {}
	void MessageReceived(BMessage* message) override { message->SendReply(B_REPLY); }
};

void SynchronousRoundTrip(benchmark::State& state)
{
	auto* looper = new Echo;
	looper->Run();
	BMessenger messenger(looper);
	BMessage request('ping');
	BMessage reply;
	for (auto _ : state)
		messenger.SendMessage(&request, &reply);
	state.SetItemsProcessed(state.iterations());
	looper->Lock();
	looper->Quit();
}
BENCHMARK(SynchronousRoundTrip)->UseRealTime();

} // namespace
