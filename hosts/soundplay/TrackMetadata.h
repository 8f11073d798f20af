// TrackMetadata: what the host takes from an MPRIS player's "Metadata"
// property (a{sv}): title, artist, album, the file's URL and path, and the
// length. ParseMetadata never trusts the player: a missing key, a value of
// another type or a huge string gives an empty or shortened field, never a
// failure.
//
// Threads: plain values and a pure function; any thread.
#pragma once

#include <cstddef>
#include <string>

typedef struct _GVariant GVariant;

struct TrackMetadata {
	std::string trackID;  // "mpris:trackid", to tell tracks apart
	std::string title;
	std::string artist;   // the artists of "xesam:artist", joined by ", "
	std::string album;
	std::string url;      // "xesam:url"
	std::string path;     // the local file of a file:// URL, else empty
	long long lengthUs = -1;  // "mpris:length"; -1 when missing or unusable

	bool operator==(const TrackMetadata&) const = default;
	// True when the player reports anything at all for a current item.
	bool HasTrack() const { return !title.empty() || !url.empty() || !trackID.empty(); }
	// The display name: "artist - title", the title, the file's name or the
	// URL, whichever the player gives.
	std::string DisplayName() const;
};

// Longest text kept of one metadata string, bytes (cut at a UTF-8 boundary).
inline constexpr size_t kMaxMetadataText = 1024;

// Longest URL kept, bytes; a longer one is dropped.
inline constexpr size_t kMaxUrlText = 16384;

// Reads an a{sv} dictionary; anything else (or null) gives empty metadata.
TrackMetadata ParseMetadata(GVariant* metadata);

// `text` cut to at most `limit` bytes without splitting a UTF-8 sequence.
std::string CutUtf8(const std::string& text, size_t limit);
