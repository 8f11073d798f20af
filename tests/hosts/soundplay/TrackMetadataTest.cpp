// What the host takes from a player's "Metadata": the usual keys, and
// players that leave keys out, send other types or send huge strings.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include "TrackMetadata.h"

namespace {

// One dictionary as a player might send it, and the whole record expected from it.
struct MetadataCase {
	// Becomes part of the test's name, so it may hold only letters and digits and must differ from
	// the others.
	const char* label;
	std::string metadata;  // GVariant text form
	TrackMetadata expected;
};

void PrintTo(const MetadataCase& c, std::ostream* os)
{
	*os << c.label;
}

// Builds an expected record. Album and track ID come last with defaults because few cases set
// them; the length has no default, so a case without one says -1.
TrackMetadata Track(std::string title, std::string artist, std::string url, std::string path,
	long long lengthUs, std::string album = {}, std::string trackID = {})
{
	TrackMetadata track;
	track.trackID = std::move(trackID);
	track.title = std::move(title);
	track.artist = std::move(artist);
	track.album = std::move(album);
	track.url = std::move(url);
	track.path = std::move(path);
	track.lengthUs = lengthUs;
	return track;
}

class Metadata : public testing::TestWithParam<MetadataCase> {};

TEST_P(Metadata, ReadsWhatItCanAndNothingElse)
{
	GError* error = nullptr;
	// No type is given, so it is inferred from the text. That is why the empty case is written
	// "@a{sv} {}": an empty dictionary alone does not tell its type. Text left over after the
	// value is an error.
	GVariant* value = g_variant_parse(nullptr, GetParam().metadata.c_str(), nullptr, nullptr, &error);
	ASSERT_NE(value, nullptr) << (error ? error->message : "");
	g_variant_ref_sink(value);
	// The whole record is compared, so a case also fails when a key of the wrong type leaks into a
	// field.
	EXPECT_EQ(ParseMetadata(value), GetParam().expected);
	g_variant_unref(value);
}

// A value of the wrong type leaves its field empty without spoiling the others. Artists are joined
// with ", " and empty ones skipped, so A, "" and B give "A, B". A length may be any number type
// but ends as -1 when negative, below one microsecond (0.5) or absurdly long. The url is kept as
// sent, while the path is its decoded form: %20 becomes a space. A file url that cannot be decoded
// keeps the url and has no path.
INSTANTIATE_TEST_SUITE_P(Cases, Metadata,
	testing::Values(
		MetadataCase{"WhatMpvSends",
			"{'xesam:url': <'file:///tmp/My%20Song.wav'>, 'mpris:trackid': <objectpath '/0'>, "
			"'xesam:title': <'My Song'>, 'mpris:length': <int64 200000000>}",
			Track("My Song", "", "file:///tmp/My%20Song.wav", "/tmp/My Song.wav", 200000000, "",
				"/0")},
		MetadataCase{"ArtistsAndAlbum",
			"{'xesam:title': <'T'>, 'xesam:artist': <['A', '', 'B']>, 'xesam:album': <'Al'>}",
			Track("T", "A, B", "", "", -1, "Al")},
		MetadataCase{"ArtistAsOneString", "{'xesam:title': <'T'>, 'xesam:artist': <'Solo'>}",
			Track("T", "Solo", "", "", -1)},
		MetadataCase{"Empty", "@a{sv} {}", Track("", "", "", "", -1)},
		MetadataCase{"NotADictionary", "['xesam:title']", Track("", "", "", "", -1)},
		MetadataCase{"WrongTypes",
			"{'xesam:title': <42>, 'xesam:artist': <[1, 2]>, 'xesam:url': <['file:///x']>, "
			"'mpris:length': <'long'>}",
			Track("", "", "", "", -1)},
		MetadataCase{"LengthAsOtherNumbers", "{'mpris:length': <uint64 5000000>}",
			Track("", "", "", "", 5000000)},
		MetadataCase{"LengthAsInt32", "{'mpris:length': <int32 7000000>}",
			Track("", "", "", "", 7000000)},
		MetadataCase{"LengthAsDouble", "{'mpris:length': <2.5e6>}", Track("", "", "", "", 2500000)},
		MetadataCase{"NegativeLength", "{'mpris:length': <int64 -5>}", Track("", "", "", "", -1)},
		MetadataCase{"LengthUnderAMicrosecond", "{'mpris:length': <0.5>}",
			Track("", "", "", "", -1)},
		MetadataCase{"LengthBeyondAYear", "{'mpris:length': <int64 9000000000000000000>}",
			Track("", "", "", "", -1)},
		MetadataCase{"StreamHasNoPath", "{'xesam:url': <'https://radio.example/stream'>}",
			Track("", "", "https://radio.example/stream", "", -1)},
		MetadataCase{"BrokenFileUrl", "{'xesam:url': <'file://remotehost/x%zz'>}",
			Track("", "", "file://remotehost/x%zz", "", -1)}),
	[](const testing::TestParamInfo<MetadataCase>& info) { return info.param.label; });

// The table's runs are named Cases/Metadata, so this plain test does not share a suite with the
// fixture class.
TEST(Metadata, HugeStringsAreCutAtACharacterAndHugeUrlsDropped)
{
	// "é" is two bytes; 1023 bytes of "a" put the next one across the limit.
	const std::string title = std::string(1023, 'a') + std::string(50000, 'x');
	// The "é" takes bytes 1024 and 1025. A cut at exactly 1024 bytes would keep its first half,
	// which is not valid UTF-8, so the text has to end one byte earlier.
	const std::string accented = std::string(1023, 'a') + "\xc3\xa9" + "tail";
	const std::string url = "file:///" + std::string(kMaxUrlText, 'u');
	GVariantBuilder builder;
	g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
	g_variant_builder_add(&builder, "{sv}", "xesam:title", g_variant_new_string(title.c_str()));
	g_variant_builder_add(&builder, "{sv}", "xesam:album", g_variant_new_string(accented.c_str()));
	g_variant_builder_add(&builder, "{sv}", "xesam:url", g_variant_new_string(url.c_str()));
	GVariant* value = g_variant_ref_sink(g_variant_builder_end(&builder));
	TrackMetadata track = ParseMetadata(value);
	g_variant_unref(value);

	// Plain ASCII can be cut anywhere, so this title fills the limit exactly.
	EXPECT_EQ(track.title.size(), kMaxMetadataText);
	EXPECT_EQ(track.album, std::string(1023, 'a')) << "not half of a character";
	// A url is dropped whole where a title is shortened, because a cut url would name something
	// else. The path comes from the url and is empty with it.
	EXPECT_TRUE(track.url.empty());
	EXPECT_TRUE(track.path.empty());
	EXPECT_TRUE(track.HasTrack());
}

// Goes from the fullest name to the poorest: artist and title, title alone, the file's name from
// the path, then the url.
TEST(Metadata, DisplayNameTakesWhatThePlayerGives)
{
	EXPECT_EQ(Track("Song", "Band", "", "", -1).DisplayName(), "Band - Song");
	EXPECT_EQ(Track("Song", "", "", "", -1).DisplayName(), "Song");
	EXPECT_EQ(Track("", "", "file:///a/b.ogg", "/a/b.ogg", -1).DisplayName(), "b.ogg");
	EXPECT_EQ(Track("", "", "https://x/y", "", -1).DisplayName(), "https://x/y");
	// A length by itself does not make a track.
	EXPECT_FALSE(Track("", "", "", "", 5).HasTrack());
}

}  // namespace
