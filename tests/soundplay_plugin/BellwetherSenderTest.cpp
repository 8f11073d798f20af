// The now-playing sender: the notice each tick sends, its texts and
// progress, the ticks that send nothing, and how it finds a valid playlist.
#include <gtest/gtest.h>

#include <Entry.h>

#include <algorithm>
#include <cstring>

#include "BellwetherSender.h"
#include "PluginHarness.h"

using sptest::PluginTest;
using sptest::ScriptedPlaylist;

namespace {

std::vector<std::pair<std::string, type_code>> FieldsOf(const BMessage& message)
{
	std::vector<std::pair<std::string, type_code>> fields;
	const char* name;
	type_code type;
	for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type) == B_OK; i++)
		fields.emplace_back(name, type);
	return fields;
}

}  // namespace

TEST_F(PluginTest, FirstTickTwoSecondsAfterShowSendsTheNoticeFieldsInOrder)
{
	fPlaylist->SetItem("song", 200.0, 65.9);
	WithPlugin([&] {
		fOps->Show(fData);
		// One microsecond short of the interval. Advance returns only after the sender has
		// answered a ping, so a tick that was due would already have left its calls in the
		// playlist.
		Advance(1'999'999);
		EXPECT_TRUE(fPlaylist->calls.empty()) << "no tick before two seconds";
		Advance(1);
		ASSERT_TRUE(fServer.WaitFor(1));
		const BMessage notice = fServer.Notices()[0];
		EXPECT_EQ(notice.what, uint32('bwAM'));
		const std::vector<std::pair<std::string, type_code>> expected = {
			{"type", B_INT8_TYPE}, {"app", B_STRING_TYPE}, {"title", B_STRING_TYPE},
			{"messageID", B_STRING_TYPE}, {"progress", B_FLOAT_TYPE},
			{"content", B_STRING_TYPE}, {"iconRef", B_REF_TYPE}, {"iconType", B_INT32_TYPE}};
		// Compares complete lists, so a missing, added, retyped or reordered field fails.
		EXPECT_EQ(FieldsOf(notice), expected);
		int8 type = -1;
		notice.FindInt8("type", &type);
		EXPECT_EQ(type, 3);
		EXPECT_STREQ(notice.GetString("app", ""), "SoundPlay");
		EXPECT_STREQ(notice.GetString("messageID", ""), "SP-BWGateway");
		EXPECT_EQ(notice.GetInt32("iconType", -1), 0);
		entry_ref ref, expectedRef;
		ASSERT_EQ(notice.FindRef("iconRef", &ref), B_OK);
		// SetItem builds the path from the item's name, so "song" gives this file.
		get_ref_for_path("/tmp/song.ogg", &expectedRef);
		EXPECT_EQ(ref, expectedRef);
		// One item read: its path and record, by the current identifier.
		EXPECT_EQ(fPlaylist->calls, (std::vector<std::string>{"PathForItem 7", "GetInfo 7"}));
	});
}

TEST_F(PluginTest, EveryTickSendsANoticeWithTheSameIdentifier)
{
	fPlaylist->SetItem("song", 200.0, 10.0);
	WithPlugin([&] {
		fOps->Show(fData);
		Tick();
		Tick();  // nothing changed in between
		ASSERT_TRUE(fServer.WaitFor(2));
		std::vector<BMessage> notices = fServer.Notices();
		ASSERT_EQ(notices.size(), 2u);
		EXPECT_STREQ(notices[0].GetString("messageID", ""), "SP-BWGateway");
		EXPECT_STREQ(notices[1].GetString("messageID", ""), "SP-BWGateway");
		EXPECT_STREQ(notices[0].GetString("content", ""), notices[1].GetString("content", ""));
	});
}

// One row of input and expected output. `times` is the text without its parentheses, `progress` is
// position divided by length, and a `pitch` of 1.0 stands for 100%.
struct NowPlayingCase {
	const char* label;
	double lengthSeconds;
	double position;
	double pitch;
	const char* times;
	float progress;
	const char* title;
};

// Googletest finds this overload by the argument's type and prints the label for a case instead of
// its raw bytes.
void PrintTo(const NowPlayingCase& c, std::ostream* os)
{
	*os << c.label;
}

class NowPlayingText : public PluginTest, public testing::WithParamInterface<NowPlayingCase> {};

TEST_P(NowPlayingText, TitleTextAndProgress)
{
	const NowPlayingCase& c = GetParam();
	fPlaylist->SetItem("Artist - Song", c.lengthSeconds, c.position, c.pitch);
	WithPlugin([&] {
		fOps->Show(fData);
		Tick();
		ASSERT_TRUE(fServer.WaitFor(1));
		const BMessage notice = fServer.Notices()[0];
		EXPECT_STREQ(notice.GetString("title", ""), c.title);
		EXPECT_EQ(std::string(notice.GetString("content", "")),
			std::string("Artist - Song\n(") + c.times + ")\nOgg Vorbis audio");
		// The tolerance is absolute up to 1 and relative above it. At 5e9 it allows 50000, since a
		// float cannot hold such values to a few decimals.
		EXPECT_NEAR(notice.GetFloat("progress", -1), c.progress, 1e-5 * std::max(1.0f, c.progress));
	});
}

// Seconds are cut, not rounded: 65.9 becomes 65, shown as 1:05. Minutes run on past the hour, so
// 3725 gives 62:05. The position of 1e12 stops at 2147483647 = 35791394 * 60 + 7, while its
// progress still uses the full value: 1e12 / 200 = 5e9.
INSTANTIATE_TEST_SUITE_P(Cases, NowPlayingText,
	testing::Values(
		NowPlayingCase{"MinutesAndSeconds", 200.0, 65.9, 1.0, "1:05 / 3:20", 0.3295f,
			"Now Playing (100.00% pitch)"},
		NowPlayingCase{"NoHoursField", 4503.0, 3725.2, 1.0, "62:05 / 75:03", 3725.2f / 4503.0f,
			"Now Playing (100.00% pitch)"},
		NowPlayingCase{"PastTheEndUnclamped", 200.0, 250.0, 1.0, "4:10 / 3:20", 1.25f,
			"Now Playing (100.00% pitch)"},
		NowPlayingCase{"AtTheStart", 200.0, 0.0, 1.0, "0:00 / 3:20", 0.0f,
			"Now Playing (100.00% pitch)"},
		// Seconds beyond what an int32 holds stop at its end instead of
		// overflowing the conversion.
		NowPlayingCase{"PositionBeyondTheSecondsRange", 200.0, 1e12, 1.0, "35791394:07 / 3:20",
			5e9f, "Now Playing (100.00% pitch)"},
		NowPlayingCase{"HalfSpeed", 200.0, 10.0, 0.5, "0:10 / 3:20", 0.05f,
			"Now Playing (50.00% pitch)"},
		NowPlayingCase{"FasterThanNormal", 200.0, 10.0, 1.333, "0:10 / 3:20", 0.05f,
			"Now Playing (133.30% pitch)"}),
	[](const testing::TestParamInfo<NowPlayingCase>& info) { return info.param.label; });

// `spoil` is a plain function pointer, so the lambdas given for it must not capture anything.
struct SilentCase {
	const char* label;
	void (*spoil)(ScriptedPlaylist&);
};

void PrintTo(const SilentCase& c, std::ostream* os)
{
	*os << c.label;
}

class SilentTick : public PluginTest, public testing::WithParamInterface<SilentCase> {};

// A tick with nothing sound to show sends nothing (rather than "nan %" or a
// division by zero); the next good tick sends as usual.
TEST_P(SilentTick, SendsNothingThenRecovers)
{
	WithPlugin([&] {
		fPlaylist->SetItem("spoilt", 200.0, 10.0);
		// Has to follow SetItem, which would overwrite most of the spoilt values. Each case thus
		// breaks a single thing in an otherwise good item.
		GetParam().spoil(*fPlaylist);
		fOps->Show(fData);
		Tick();
		fPlaylist->SetItem("good", 200.0, 10.0);
		// SetItem restores the identifier, frame count and frame rate but leaves this status
		// alone, so the GetInfoFails case needs it reset by hand.
		fPlaylist->getInfoStatus = B_OK;
		Tick();
		ASSERT_TRUE(fServer.WaitFor(1));
		std::vector<BMessage> notices = fServer.Notices();
		// Two ticks ran but exactly one notice exists, and it starts with "good", so the spoilt
		// tick sent nothing.
		ASSERT_EQ(notices.size(), 1u);
		EXPECT_EQ(std::string(notices[0].GetString("content", "")).rfind("good\n", 0), 0u);
	});
}

INSTANTIATE_TEST_SUITE_P(Cases, SilentTick,
	testing::Values(
		SilentCase{"NoCurrentItem", [](ScriptedPlaylist& p) { p.currentID = -1; }},
		SilentCase{"GetInfoFails", [](ScriptedPlaylist& p) { p.getInfoStatus = B_ERROR; }},
		SilentCase{"NoFrames", [](ScriptedPlaylist& p) { p.info.frameCount = 0; }},
		SilentCase{"NoFrameRate", [](ScriptedPlaylist& p) { p.info.frameRate = 0.0f; }},
		SilentCase{"NegativeFrameRate", [](ScriptedPlaylist& p) { p.info.frameRate = -1.0f; }}),
	[](const testing::TestParamInfo<SilentCase>& info) { return info.param.label; });

TEST_F(PluginTest, DescriptionIsReadNoFurtherThanItsRecordField)
{
	fPlaylist->SetItem("song", 200.0, 10.0);
	// Fills the field to its last byte and leaves no terminator. It must come after SetItem, which
	// copies a normal description in.
	memset(fPlaylist->info.fileDescription, 'd', sizeof fPlaylist->info.fileDescription);
	strcpy(fPlaylist->info.mimeType, "beyond");  // the bytes that follow the field
	WithPlugin([&] {
		fOps->Show(fData);
		Tick();
		ASSERT_TRUE(fServer.WaitFor(1));
		EXPECT_EQ(std::string(fServer.Notices()[0].GetString("content", "")),
			"song\n(0:10 / 3:20)\n" + std::string(256, 'd'));
	});
}

TEST_F(PluginTest, ConstructorAddsPlaylistsUntilTheFirstIsValid)
{
	// Set before WithPlugin, because the playlist is already looked for while the instance is
	// being created.
	fPlaylist->valid = false;
	fController.repairAfterAdds = 2;
	WithPlugin([&] {
		// The first two lookups find playlist 0 invalid and are each followed by an add. The
		// second add repairs it, so the third lookup ends the adding, and one more lookup follows.
		EXPECT_EQ(fController.TakeLog(),
			(std::vector<std::string>{"PlaylistAt 0", "AddPlaylist", "PlaylistAt 0", "AddPlaylist",
				"PlaylistAt 0", "PlaylistAt 0"}));
	});
}

TEST_F(PluginTest, InvalidPlaylistIsLookedForOncePerTick)
{
	fPlaylist->SetItem("old", 200.0, 10.0);
	WithPlugin([&] {
		// Drops the entries logged during creation, so that the comparisons below see the ticks
		// alone.
		fController.TakeLog();
		fOps->Show(fData);
		fPlaylist->valid = false;  // the player dropped it; index 0 is no better
		// New playlists are appended, so index 0 is still the invalid one on the second look. The
		// tick then gives up instead of adding until it succeeds, as the constructor does.
		const std::vector<std::string> oneAttempt = {"PlaylistAt 0", "AddPlaylist",
			"PlaylistAt 0"};
		Tick();
		EXPECT_EQ(fController.TakeLog(), oneAttempt);
		Tick();
		EXPECT_EQ(fController.TakeLog(), oneAttempt);
		EXPECT_TRUE(fPlaylist->calls.empty()) << "an invalid playlist is not read";

		ScriptedPlaylist* replacement = new ScriptedPlaylist;
		replacement->SetItem("new", 100.0, 5.0);
		fController.ReplaceFirst(replacement);
		Tick();
		// Index 0 is valid again, so a single lookup is enough and nothing is added.
		EXPECT_EQ(fController.TakeLog(), std::vector<std::string>{"PlaylistAt 0"});
		// The two earlier ticks sent nothing, so the first notice to arrive is already the one for
		// the new playlist.
		ASSERT_TRUE(fServer.WaitFor(1));
		EXPECT_EQ(std::string(fServer.Notices()[0].GetString("content", "")).rfind("new\n", 0),
			0u);
		Tick();
		EXPECT_TRUE(fController.TakeLog().empty()) << "a valid playlist is kept";
	});
}

TEST(FormatTimes, MinutesUnpaddedSecondsTwoDigits)
{
	EXPECT_STREQ(FormatTimes(65, 200).String(), "1:05 / 3:20");
	EXPECT_STREQ(FormatTimes(0, 59).String(), "0:00 / 0:59");
	// 4503 = 75 * 60 + 3, and 36000 seconds are 600 full minutes, so even ten hours get no hours
	// field.
	EXPECT_STREQ(FormatTimes(4503, 36000).String(), "75:03 / 600:00");
}
