// Flattening and unflattening a typical notification message: about ten
// fields, about 300 bytes. Target: flatten + unflatten together under 2 µs.
#include <benchmark/benchmark.h>

#include <Message.h>

#include <string>

namespace {

// Builds one sample message and times four uses of it: writing it to bytes, reading it back, both
// in one round, and looking up three fields. Each benchmark calls Notification() before its timed
// loop, so building the message is not counted. Those that flatten or unflatten also report the
// flattened length as a counter.
BMessage Notification()
{
	BMessage message('bwAM');
	message.AddInt8("type", 3);
	message.AddString("app", "SoundPlay");
	message.AddString("title", "Now playing");
	message.AddString("content", "Some Artist - A Rather Long Song Title\nThe Album (2004)");
	message.AddString("messageID", "SP-BWGateway");
	message.AddFloat("progress", 0.42f);
	message.AddInt32("timeout", 5);
	entry_ref ref("/home/user/music/albums", "track.ogg");
	message.AddRef("iconRef", &ref);
	message.AddInt32("iconType", 0);
	message.AddString("onClickApp", "application/x-vnd.marcone-soundplay");
	return message;
}

void FlattenNotification(benchmark::State& state)
{
	BMessage message = Notification();
	std::string flat;
	for (auto _ : state) {
		message.Flatten(&flat);
		benchmark::DoNotOptimize(flat.data());
	}
	state.counters["bytes"] = double(flat.size());
}
BENCHMARK(FlattenNotification);

void UnflattenNotification(benchmark::State& state)
{
	// Flattened once up front, so the loop times reading alone.
	std::string flat;
	Notification().Flatten(&flat);
	for (auto _ : state) {
		// A new message for each round, so that no fields are left over from the last one;
		// creating and destroying it is part of the time.
		BMessage message;
		benchmark::DoNotOptimize(message.Unflatten(flat.data(), ssize_t(flat.size())));
	}
	state.counters["bytes"] = double(flat.size());
}
BENCHMARK(UnflattenNotification);

// The figure the target is about: one flatten and one unflatten.
void FlattenAndUnflattenNotification(benchmark::State& state)
{
	BMessage message = Notification();
	std::string flat;
	for (auto _ : state) {
		message.Flatten(&flat);
		BMessage copy;
		benchmark::DoNotOptimize(copy.Unflatten(flat.data(), ssize_t(flat.size())));
	}
	state.counters["bytes"] = double(flat.size());
}
BENCHMARK(FlattenAndUnflattenNotification);

void FindFieldsOfNotification(benchmark::State& state)
{
	BMessage message = Notification();
	for (auto _ : state) {
		const char* title;
		int8 type;
		float progress;
		message.FindString("title", &title);
		message.FindInt8("type", &type);
		message.FindFloat("progress", &progress);
		// Keeps the compiler from treating the looked-up title as an unused result.
		benchmark::DoNotOptimize(title);
	}
}
BENCHMARK(FindFieldsOfNotification);

} // namespace

BENCHMARK_MAIN();
