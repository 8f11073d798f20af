/*
 * Turns the followed player's reported state into the single item that plug-ins read as a
 * playlist. SetState compares a new state with the stored one, works out the file details, then
 * publishes it all under the lock. The getters take no lock themselves, so a caller holds it
 * around a group of reads; IsValid alone needs none, as it reads an atomic.
 */
#include "PlayerPlaylist.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstring>

#include <Clock.h>

#include "file_info.h"

namespace {

// Returns an empty string when there is no path or GIO cannot query the file. If no MIME type is
// known for the content type, the content type itself is returned.
std::string ContentTypeOf(const std::string& path)
{
	if (path.empty())
		return {};
	GFile* file = g_file_new_for_path(path.c_str());
	GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
		G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
	std::string type;
	if (info != nullptr) {
		if (const char* contentType = g_file_info_get_content_type(info))
			type = contentType;
		g_object_unref(info);
	}
	g_object_unref(file);
	if (type.empty())
		return type;
	gchar* mime = g_content_type_get_mime_type(type.c_str());
	if (mime != nullptr) {
		type = mime;
		g_free(mime);
	}
	return type;
}

// The last line of the notice: what kind of file it is ("WAV audio",
// "Stream" for a track that is not a local file) and the album, when the
// player names one.
std::string DescriptionOf(const TrackMetadata& track, const std::string& mimeType)
{
	std::string description;
	if (!mimeType.empty()) {
		gchar* text = g_content_type_get_description(mimeType.c_str());
		if (text != nullptr) {
			description = text;
			g_free(text);
		}
	} else if (track.path.empty() && !track.url.empty()) {
		description = "Stream";
	}
	// Both parts give "WAV audio, Live"; an album alone gives "Live", with no leading comma.
	if (!track.album.empty())
		description += description.empty() ? track.album : ", " + track.album;
	return description;
}

void CopyText(char (&to)[256], const std::string& from)
{
	// Asks for at most 255 bytes, which leaves room for the null; the copy relies on CutUtf8
	// keeping to that limit.
	const std::string text = CutUtf8(from, sizeof to - 1);
	memcpy(to, text.data(), text.size());
	to[text.size()] = '\0';
}

}  // namespace

void PlayerPlaylist::SetState(const PlayerState& state)
{
	// Reading fState without the lock works only because SetState is its sole writer and runs in
	// one thread.
	const bool newTrack = state.present && state.track.HasTrack() &&
	                      (!fState.track.HasTrack() || !(state.track == fState.track) ||
	                       state.busName != fState.busName);
	std::string mimeType = fMimeType;
	std::string description = fDescription;
	if (newTrack) {
		// Reads the file's type outside the lock: it may touch the disk.
		mimeType = ContentTypeOf(state.track.path);
		description = DescriptionOf(state.track, mimeType);
	}

	Lock();
	// The first track gets 1, the next 2; losing the track gives -1, after which numbering starts
	// at 1 again. The test for a negative number covers a player that returns with the track still
	// stored in fState, where newTrack is false.
	if (!state.present || !state.track.HasTrack())
		fCurrentID = -1;
	else if (newTrack || fCurrentID < 0)
		fCurrentID = std::max<int32>(fCurrentID, 0) + 1;
	fState = state;
	fMimeType = mimeType;
	fDescription = description;
	Unlock();
}

void PlayerPlaylist::Invalidate()
{
	Lock();
	fValid = false;
	Unlock();
}

bool PlayerPlaylist::IsValid() const
{
	return fValid;
}

int32 PlayerPlaylist::CurrentID() const
{
	return fCurrentID;
}

BString PlayerPlaylist::PathForItem(int32 id) const
{
	if (id < 0 || id != fCurrentID)
		return BString();
	return BString(fState.track.path);
}

status_t PlayerPlaylist::GetInfo(int32 id, file_info* info) const
{
	// A stale identifier fails here and leaves `info` untouched.
	if (id < 0 || id != fCurrentID)
		return B_ENTRY_NOT_FOUND;
	memset(info, 0, sizeof *info);
	CopyText(info->name, fState.track.DisplayName());
	CopyText(info->fileDescription, fDescription);
	CopyText(info->mimeType, fMimeType);
	info->frameRate = kFrameRate;
	// One frame is a millisecond: 215,500,000 microseconds give 215,500 frames. An unknown length
	// gives 0, and a longer one than 32 bits can hold is capped.
	const long long lengthUs = fState.track.lengthUs;
	const long long frames = lengthUs > 0 ? lengthUs / 1000 : 0;
	info->frameCount = static_cast<uint32>(std::min<long long>(frames, UINT32_MAX));
	info->fileSize = -1;
	return B_OK;
}

BString PlayerPlaylist::CurrentName() const
{
	if (fCurrentID < 0)
		return BString();
	return BString(fState.track.DisplayName());
}

// Reported at 10 s with rate 1.5, the position 2 s later is 10 + 2 * 1.5 = 13 s. When not playing,
// the reported position stands still.
double PlayerPlaylist::Position() const
{
	double position = static_cast<double>(fState.positionUs);
	if (fState.playing) {
		const bigtime_t elapsed = kit::CurrentClock().Now() - fState.positionTime;
		if (elapsed > 0)
			position += static_cast<double>(elapsed) * fState.rate;
		// The player stops at the end; so does the estimate between updates.
		if (fState.track.lengthUs > 0)
			position = std::min(position, static_cast<double>(fState.track.lengthUs));
	}
	return std::max(position, 0.0) / 1e6;
}

double PlayerPlaylist::Pitch() const
{
	return fState.rate;
}
