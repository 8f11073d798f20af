// The player host's own costs: reading a player's metadata (once per
// PropertiesChanged from the bus), and what a plug-in's tick reads from the
// host's playlist while it holds the playlist's lock (the D-Bus thread waits
// for that lock to publish a change).
#include <benchmark/benchmark.h>

#include <gio/gio.h>

#include "HostController.h"
#include "PlayerPlaylist.h"
#include "TrackMetadata.h"
#include "file_info.h"

namespace {

GVariant* MpvMetadata()
{
	return g_variant_ref_sink(g_variant_parse(G_VARIANT_TYPE_VARDICT,
		"{'xesam:url': <'file:///home/user/Music/Some%20Artist/Some%20Album/01%20Song.flac'>, "
		"'mpris:trackid': <objectpath '/0'>, 'xesam:title': <'Song'>, "
		"'xesam:artist': <['Some Artist']>, 'xesam:album': <'Some Album'>, "
		"'mpris:length': <int64 241000000>}",
		nullptr, nullptr, nullptr));
}

void ParseMpvMetadata(benchmark::State& state)
{
	GVariant* metadata = MpvMetadata();
	for (auto _ : state) {
		TrackMetadata track = ParseMetadata(metadata);
		benchmark::DoNotOptimize(track);
	}
	g_variant_unref(metadata);
}
BENCHMARK(ParseMpvMetadata);

// One tick's reads, lock to unlock: identifier, path, record, name,
// position, pitch.
void TickReadsUnderThePlaylistLock(benchmark::State& state)
{
	HostController controller;
	PlayerPlaylist& playlist = *controller.Player();
	GVariant* metadata = MpvMetadata();
	PlayerState player;
	player.present = true;
	player.playing = true;
	player.busName = "org.mpris.MediaPlayer2.mpv";
	player.track = ParseMetadata(metadata);
	playlist.SetState(player);
	g_variant_unref(metadata);
	file_info info;
	for (auto _ : state) {
		playlist.Lock();
		const int32 id = playlist.CurrentID();
		BString path = playlist.PathForItem(id);
		playlist.GetInfo(id, &info);
		BString name = playlist.CurrentName();
		double position = playlist.Position();
		double pitch = playlist.Pitch();
		playlist.Unlock();
		benchmark::DoNotOptimize(path);
		benchmark::DoNotOptimize(name);
		benchmark::DoNotOptimize(position + pitch);
	}
}
BENCHMARK(TickReadsUnderThePlaylistLock);

}  // namespace

BENCHMARK_MAIN();
