// The host's playlist 0: the record plug-ins read by byte offset, the
// length as frames, the position estimate between the player's reports, and
// a new item for each new track.
#include <gtest/gtest.h>

#include <Clock.h>

#include <cstring>
#include <fstream>

#include "HostController.h"
#include "PlayerPlaylist.h"
#include "TestEnvironment.h"
#include "file_info.h"

namespace {

// A state as the follower would report it. The url is made from the title, so another title is
// another track in both fields. The position is stamped with the current clock, which in the
// fixture is the manual one; estimates count from that moment.
PlayerState Playing(const std::string& title, long long lengthUs, long long positionUs,
	double rate = 1.0)
{
	PlayerState state;
	state.present = true;
	state.playing = true;
	state.busName = "org.mpris.MediaPlayer2.test";
	state.track.title = title;
	state.track.url = "https://example/" + title;
	state.track.lengthUs = lengthUs;
	state.positionUs = positionUs;
	state.positionTime = kit::CurrentClock().Now();
	state.rate = rate;
	return state;
}

class PlayerPlaylistTest : public testing::Test {
protected:
	// Declared first, so the controller is built under the manual clock and is gone before the
	// real one returns. fPlaylist comes last because it refers into the controller.
	kit::ScopedManualClock fClock;
	HostController fController;
	PlayerPlaylist& fPlaylist = *fController.Player();
};

// Plug-ins read the record by fixed offsets and not by field names, so a moved field would break
// them while code using the names still compiled.
TEST_F(PlayerPlaylistTest, RecordFieldsSitAtTheirByteOffsets)
{
	fPlaylist.SetState(Playing("ten hours", 36'000'000'000LL, 0));
	file_info info;
	ASSERT_EQ(fPlaylist.GetInfo(fPlaylist.CurrentID(), &info), B_OK);
	const char* bytes = reinterpret_cast<const char*>(&info);
	float rate;
	uint32 frames;
	// Copied out instead of read through a cast pointer, which would break the aliasing rules.
	memcpy(&rate, bytes + 768, sizeof rate);
	memcpy(&frames, bytes + 784, sizeof frames);
	EXPECT_EQ(rate, 1000.0f);
	// 36,000 seconds at 1000 frames a second are 36,000,000 frames. Dividing by the rate gives the
	// seconds back, as checked below.
	EXPECT_EQ(frames, 36'000'000u) << "ten hours fit the 32-bit frame count";
	EXPECT_STREQ(bytes + 256, "Stream");
	EXPECT_EQ(static_cast<float>(frames) / rate, 36000.0f);
}

TEST_F(PlayerPlaylistTest, LongerThanTheFrameCountHoldsTheLargestCount)
{
	// 300 days are 25,920,000 seconds, or 25,920,000,000 frames at that rate. A 32-bit count ends
	// at 4,294,967,295, so the length is held there and does not wrap to a short one.
	fPlaylist.SetState(Playing("long", 300LL * 24 * 3600 * 1'000'000, 0));
	file_info info;
	ASSERT_EQ(fPlaylist.GetInfo(fPlaylist.CurrentID(), &info), B_OK);
	EXPECT_EQ(info.frameCount, UINT32_MAX);
}

TEST_F(PlayerPlaylistTest, PositionMovesOnAtTheRateWhilePlayingOnly)
{
	fPlaylist.SetState(Playing("song", 200'000'000, 10'000'000, 1.5));
	EXPECT_DOUBLE_EQ(fPlaylist.Position(), 10.0);
	EXPECT_DOUBLE_EQ(fPlaylist.Pitch(), 1.5);
	fClock->Advance(2'000'000);
	// Two seconds at rate 1.5 add three to the reported ten.
	EXPECT_DOUBLE_EQ(fPlaylist.Position(), 13.0);
	fClock->Advance(1'000'000'000);
	// Another 1000 seconds would add 1500, far past the length of 200.
	EXPECT_DOUBLE_EQ(fPlaylist.Position(), 200.0) << "the estimate stops at the end";

	PlayerState paused = Playing("song", 200'000'000, 42'000'000);
	paused.playing = false;
	// A paused report replaces the estimate: five seconds later the position is still the reported
	// 42.
	fPlaylist.SetState(paused);
	fClock->Advance(5'000'000);
	EXPECT_DOUBLE_EQ(fPlaylist.Position(), 42.0);
}

TEST_F(PlayerPlaylistTest, EachNewTrackIsANewItemAndNoPlayerNone)
{
	// A negative ID stands for no item, and asking for its info fails.
	EXPECT_LT(fPlaylist.CurrentID(), 0);
	file_info info;
	EXPECT_NE(fPlaylist.GetInfo(fPlaylist.CurrentID(), &info), B_OK);

	fPlaylist.SetState(Playing("one", 1'000'000, 0));
	const int32 first = fPlaylist.CurrentID();
	EXPECT_GE(first, 0);
	EXPECT_STREQ(fPlaylist.CurrentName().String(), "one");
	fClock->Advance(1000);
	fPlaylist.SetState(Playing("one", 1'000'000, 500));  // the same track moved on
	// A new report with another position is still the same item. If it became a new one, listeners
	// would see a track change on every position update.
	EXPECT_EQ(fPlaylist.CurrentID(), first);
	fPlaylist.SetState(Playing("two", 1'000'000, 0));
	// IDs go up and are not reused here, so an ID kept from the old track cannot be taken for the
	// new one.
	EXPECT_GT(fPlaylist.CurrentID(), first);
	EXPECT_NE(fPlaylist.GetInfo(first, &info), B_OK) << "the old item is gone";
	EXPECT_TRUE(fPlaylist.PathForItem(first).IsEmpty());

	fPlaylist.SetState(PlayerState{});  // the player left the bus
	EXPECT_LT(fPlaylist.CurrentID(), 0);
	EXPECT_TRUE(fPlaylist.CurrentName().IsEmpty());
}

TEST_F(PlayerPlaylistTest, LocalFileHasItsPathAndTypeDescription)
{
	const std::string path = kit::test::PrivateRoot() + "/tone.wav";
	{
		// Enough of a RIFF/WAVE header for the type to be known from the content.
		std::ofstream file(path, std::ios::binary);
		const char header[] = "RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00"
		                      "\x40\x1f\x00\x00\x80\x3e\x00\x00\x02\x00\x10\x00data\x00\x00\x00\x00";
		// The size is given because the header contains zero bytes; the minus one leaves out the
		// literal's own terminator. The block's end closes the file before the playlist hears of
		// it.
		file.write(header, sizeof header - 1);
	}
	PlayerState state = Playing("tone", 1'000'000, 0);
	state.track.url = "file://" + path;
	state.track.path = path;
	state.track.album = "Tests";
	fPlaylist.SetState(state);

	EXPECT_STREQ(fPlaylist.PathForItem(fPlaylist.CurrentID()).String(), path.c_str());
	file_info info;
	ASSERT_EQ(fPlaylist.GetInfo(fPlaylist.CurrentID(), &info), B_OK);
	EXPECT_STREQ(info.mimeType, "audio/x-wav");
	// The type's description and the album, joined by a comma.
	EXPECT_STREQ(info.fileDescription, "WAV audio, Tests");
}

TEST_F(PlayerPlaylistTest, AddedPlaylistsComeAfterThePlayersAndStayEmpty)
{
	EXPECT_EQ(fController.PlaylistAt(0).Get(), &fPlaylist);
	// A playlist added later takes the next index, 1, and the player's keeps 0. It is valid but
	// has no current item; indexes outside the two give an empty pointer.
	PlaylistPtr added = fController.AddPlaylist();
	EXPECT_EQ(fController.PlaylistAt(1).Get(), added.Get());
	EXPECT_FALSE(fController.PlaylistAt(2));
	EXPECT_FALSE(fController.PlaylistAt(-1));
	EXPECT_TRUE(added.IsValid());
	EXPECT_LT(added->CurrentID(), 0);
}

// A plain test without the fixture, because the controller has to end inside it while a reference
// is still held.
TEST(PlayerPlaylistLife, OutlivesTheHostAsDropped)
{
	// Declared outside the block so that it outlives the controller. Holding it must not keep the
	// playlist valid.
	PlaylistPtr kept;
	{
		HostController controller;
		kept = controller.PlaylistAt(0);
		EXPECT_TRUE(kept.IsValid());
	}
	EXPECT_FALSE(kept.IsValid()) << "a plug-in's reference sees the playlist dropped";
}

}  // namespace
