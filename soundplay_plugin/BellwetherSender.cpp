#include "BellwetherSender.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>

#include <Entry.h>
#include <Messenger.h>
#include <String.h>

#include "Bellwether.h"
#include "SoundPlayController.h"
#include "file_info.h"

namespace {

constexpr const char* kLooperName = "SoundPlay-Bellwether Gateway";
constexpr int32 kLooperPriority = 10;
constexpr int32 kPortCapacity = 100;

// Seconds as an int32, truncated toward zero; values that do not fit (a
// corrupt position or length) are held at the ends of the range instead of
// overflowing.
int32 WholeSeconds(double seconds)
{
	if (!(seconds > -2147483648.0))
		return seconds != seconds ? 0 : INT32_MIN;
	if (seconds >= 2147483647.0)
		return INT32_MAX;
	return static_cast<int32>(seconds);
}

}  // namespace

BString FormatTimes(int32 positionSeconds, int32 lengthSeconds)
{
	const div_t position = div(positionSeconds, 60);
	const div_t length = div(lengthSeconds, 60);
	char text[64];
	snprintf(text, sizeof text, "%i:%02i / %i:%02i", position.quot, position.rem, length.quot,
		length.rem);
	return BString(text);
}

BellwetherSender::BellwetherSender(SoundPlayController* controller)
	: BLooper(kLooperName, kLooperPriority, kPortCapacity), fController(controller)
{
	// The player may have no usable first playlist yet: add playlists until
	// index 0 holds a valid one.
	fController->Lock();
	while (!fController->PlaylistAt(0).IsValid())
		fController->AddPlaylist();
	fPlaylist = fController->PlaylistAt(0);
	fController->Unlock();
}

BellwetherSender::~BellwetherSender()
{
	delete fRunner;
	fRunner = nullptr;
}

void BellwetherSender::SendMessages(bool send)
{
	if (send && fRunner == nullptr) {
		BMessage tick(Bellwether::kSoundPlayTick);
		fRunner = new BMessageRunner(BMessenger(this), &tick, kTickInterval, -1);
	} else if (!send && fRunner != nullptr) {
		delete fRunner;
		fRunner = nullptr;
	}
}

void BellwetherSender::MessageReceived(BMessage* message)
{
	if (message->what != Bellwether::kSoundPlayTick) {
		BLooper::MessageReceived(message);
		return;
	}

	// One attempt per tick to find a valid playlist again.
	if (!fPlaylist.IsValid()) {
		fController->Lock();
		fPlaylist = fController->PlaylistAt(0);
		if (!fPlaylist.IsValid()) {
			fController->AddPlaylist();
			fPlaylist = fController->PlaylistAt(0);
		}
		fController->Unlock();
	}
	if (!fPlaylist.IsValid())
		return;

	// Held until the notice has gone, so that it describes one moment.
	fPlaylist->Lock();
	SendNowPlaying();
	fPlaylist->Unlock();
}

void BellwetherSender::SendNowPlaying()
{
	const int32 id = fPlaylist->CurrentID();
	if (id < 0)
		return;  // nothing is current: nothing to announce
	const BString path = fPlaylist->PathForItem(id);

	file_info info;
	memset(&info, 0, sizeof info);
	if (fPlaylist->GetInfo(id, &info) != B_OK)
		return;
	entry_ref iconRef;
	if (!path.IsEmpty())
		get_ref_for_path(path.String(), &iconRef);

	const float length = static_cast<float>(info.frameCount) / info.frameRate;
	// No frames or no rate: a progress would be a division by zero.
	if (!(length > 0.0f) || std::isinf(length))
		return;

	const double position = fPlaylist->Position();
	const BString times = FormatTimes(WholeSeconds(position), WholeSeconds(length));

	BString title("Now Playing (");
	title << static_cast<float>(fPlaylist->Pitch() * 100.0) << "% pitch)";

	BString content(fPlaylist->CurrentName());
	content << "\n(" << times << ")" << "\n";
	// The record's text is read no further than its own 256 bytes.
	content.Append(info.fileDescription,
		static_cast<int32>(strnlen(info.fileDescription, sizeof info.fileDescription)));

	BMessenger server(Bellwether::kSignature);
	BMessage notice(Bellwether::kNotificationMessage);
	notice.AddInt8(Bellwether::kTypeField, Bellwether::Progress);
	notice.AddString(Bellwether::kAppField, "SoundPlay");
	notice.AddString(Bellwether::kTitleField, title.String());
	notice.AddString(Bellwether::kMessageIDField, kMessageID);
	notice.AddFloat(Bellwether::kProgressField, static_cast<float>(position / length));
	notice.AddString(Bellwether::kContentField, content.String());
	notice.AddRef(Bellwether::kIconRefField, &iconRef);
	notice.AddInt32(Bellwether::kIconTypeField, Bellwether::kIconFromFileManager);
	// At once, no reply wanted, no time limit; a server that is not running
	// is tried again on the next tick.
	server.SendMessage(&notice, BMessenger(), B_INFINITE_TIMEOUT);
}
