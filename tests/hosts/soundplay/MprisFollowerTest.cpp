// Following MPRIS players on a private session bus (the test runs under
// dbus-run-session): which player is followed, what is read from it, and
// players that leave or send odd values.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "FakeMprisPlayer.h"
#include "MprisFollower.h"

using sptest::FakeMprisPlayer;

namespace {

GVariant* Metadata(const char* title, long long lengthUs)
{
	GVariantBuilder builder;
	g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
	g_variant_builder_add(&builder, "{sv}", "xesam:title", g_variant_new_string(title));
	g_variant_builder_add(&builder, "{sv}", "mpris:length", g_variant_new_int64(lengthUs));
	return g_variant_builder_end(&builder);
}

// Keeps every state the follower reports.
class Reports {
public:
	MprisFollower::Callback Callback()
	{
		return [this](const PlayerState& state) {
			std::lock_guard lock(fMutex);
			fStates.push_back(state);
			fChanged.notify_all();
		};
	}
	// Waits until the latest report satisfies `condition`.
	bool WaitFor(const std::function<bool(const PlayerState&)>& condition)
	{
		std::unique_lock lock(fMutex);
		return fChanged.wait_for(lock, std::chrono::seconds(20),
			[&] { return !fStates.empty() && condition(fStates.back()); });
	}
	PlayerState Latest()
	{
		std::lock_guard lock(fMutex);
		return fStates.empty() ? PlayerState{} : fStates.back();
	}

private:
	std::mutex fMutex;
	std::condition_variable fChanged;
	std::vector<PlayerState> fStates;
};

auto Following(const std::string& busName, bool playing)
{
	return [=](const PlayerState& s) {
		return s.present && s.busName == busName && s.playing == playing;
	};
}

TEST(MprisFollower, FollowsTheFirstPlayingPlayerAndWhatItPlays)
{
	FakeMprisPlayer first("first"), second("second");
	ASSERT_TRUE(first.Start());
	ASSERT_TRUE(second.Start());
	second.Set("Metadata", Metadata("Second Song", 180'000'000));
	second.Set("Position", g_variant_new_int64(5'000'000));
	second.Set("Rate", g_variant_new_double(1.25));
	second.Set("PlaybackStatus", g_variant_new_string("Playing"));

	Reports reports;
	MprisFollower follower("", reports.Callback());
	ASSERT_TRUE(follower.Start());
	ASSERT_TRUE(reports.WaitFor(Following(second.BusName(), true)));
	PlayerState state = reports.Latest();
	EXPECT_EQ(state.track.title, "Second Song");
	EXPECT_EQ(state.track.lengthUs, 180'000'000);
	EXPECT_EQ(state.positionUs, 5'000'000);
	EXPECT_DOUBLE_EQ(state.rate, 1.25);

	// Paused: still the one followed, while no other plays.
	second.Set("PlaybackStatus", g_variant_new_string("Paused"));
	ASSERT_TRUE(reports.WaitFor(Following(second.BusName(), false)));
	// Another one starts playing: it takes over.
	first.Set("PlaybackStatus", g_variant_new_string("Playing"));
	ASSERT_TRUE(reports.WaitFor(Following(first.BusName(), true)));
	// The followed one keeps its place while it plays.
	second.Set("PlaybackStatus", g_variant_new_string("Playing"));
	first.Set("Metadata", Metadata("First Song", 1'000'000));
	ASSERT_TRUE(reports.WaitFor([](const PlayerState& s) { return s.track.title == "First Song"; }));
	EXPECT_EQ(reports.Latest().busName, first.BusName());

	// A seek moves the position.
	first.SendSeeked(42'000'000);
	ASSERT_TRUE(reports.WaitFor([](const PlayerState& s) { return s.positionUs == 42'000'000; }));

	// Gone: the one still there is followed.
	first.Stop();
	ASSERT_TRUE(reports.WaitFor(Following(second.BusName(), true)));
	second.Stop();
	ASSERT_TRUE(reports.WaitFor([](const PlayerState& s) { return !s.present; }));
}

TEST(MprisFollower, ANamedPlayerIsTheOnlyOneFollowed)
{
	FakeMprisPlayer other("other"), wanted("wanted.instance7");
	ASSERT_TRUE(other.Start());
	other.Set("PlaybackStatus", g_variant_new_string("Playing"));

	Reports reports;
	MprisFollower follower("wanted", reports.Callback());
	ASSERT_TRUE(follower.Start());
	ASSERT_TRUE(reports.WaitFor([](const PlayerState& s) { return !s.present; }));

	ASSERT_TRUE(wanted.Start());  // appears later, paused
	ASSERT_TRUE(reports.WaitFor(Following(wanted.BusName(), false)));
	wanted.Set("PlaybackStatus", g_variant_new_string("Playing"));
	ASSERT_TRUE(reports.WaitFor(Following(wanted.BusName(), true)));
}

TEST(MprisFollower, OddValuesFromAPlayerAreIgnored)
{
	FakeMprisPlayer player("odd");
	ASSERT_TRUE(player.Start());
	player.Set("PlaybackStatus", g_variant_new_string("Playing"));
	player.Set("Metadata", Metadata("Good", 10'000'000));

	Reports reports;
	MprisFollower follower("", reports.Callback());
	ASSERT_TRUE(follower.Start());
	ASSERT_TRUE(reports.WaitFor([](const PlayerState& s) { return s.track.title == "Good"; }));

	// Wrong types for every property, a signal of the wrong shape, a seek
	// with a string: none of them changes what is known.
	GVariantBuilder wrong;
	g_variant_builder_init(&wrong, G_VARIANT_TYPE_VARDICT);
	g_variant_builder_add(&wrong, "{sv}", "PlaybackStatus", g_variant_new_int32(3));
	g_variant_builder_add(&wrong, "{sv}", "Rate", g_variant_new_string("fast"));
	g_variant_builder_add(&wrong, "{sv}", "Position", g_variant_new_string("middle"));
	player.SendChanged(g_variant_builder_end(&wrong));
	player.SendChanged(g_variant_new_string("not a dictionary"));
	player.SendSeekedWith(g_variant_new("(s)", "later"));
	player.Set("Rate", g_variant_new_double(-3.0));  // no such speed

	// Metadata of the wrong type empties the track; then a huge title.
	player.Set("Metadata", g_variant_new_string("nonsense"));
	ASSERT_TRUE(reports.WaitFor([](const PlayerState& s) { return !s.track.HasTrack(); }));
	const std::string huge(1'000'000, 'h');
	player.Set("Metadata", Metadata(huge.c_str(), 10'000'000));
	ASSERT_TRUE(reports.WaitFor([](const PlayerState& s) { return s.track.HasTrack(); }));
	PlayerState state = reports.Latest();
	EXPECT_EQ(state.track.title.size(), kMaxMetadataText);
	EXPECT_TRUE(state.playing);
	EXPECT_DOUBLE_EQ(state.rate, 1.0);
}

TEST(MprisFollower, MatchesPlayerNames)
{
	EXPECT_TRUE(MatchesPlayerName("org.mpris.MediaPlayer2.mpv", "mpv"));
	EXPECT_TRUE(MatchesPlayerName("org.mpris.MediaPlayer2.mpv.instance42", "mpv"));
	EXPECT_TRUE(MatchesPlayerName("org.mpris.MediaPlayer2.vlc", "org.mpris.MediaPlayer2.vlc"));
	EXPECT_FALSE(MatchesPlayerName("org.mpris.MediaPlayer2.mpvx", "mpv"));
	EXPECT_FALSE(MatchesPlayerName("org.mpris.MediaPlayer2.vlc", "mpv"));
}

}  // namespace
