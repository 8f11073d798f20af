// libcanberra and ALSA (with the Vorbis decoder, tdb and ltdl that
// libcanberra brings) are loaded by the sound thread when it first has a
// sound to play, not with the program: linked, they keep about 0.6 MB
// resident in every process of the kit, and a notification server with no
// sounds assigned never plays one. Without the libraries on the system no
// sound plays, as without an audio device.
#include "SoundPlayer.h"

#include <alsa/asoundlib.h>
#include <canberra.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "SoundEvents.h"
#include "XdgDirectories.h"

namespace kit {

SoundPlayer& SoundPlayer::Default()
{
	// Never destroyed: the sound thread may still be playing at exit.
	static SoundPlayer* player = new SoundPlayer;
	return *player;
}

void SoundPlayer::Play(const std::string& eventName)
{
	std::lock_guard lock(fLock);
	if (!fStarted) {
		try {
			fThread = std::thread([this] { Run(); });
			fThread.detach();
			fStarted = true;
		} catch (...) {
			return; // no thread, no sound; the caller goes on
		}
	}
	while (fQueue.size() >= kMaxQueued) {
		fQueue.pop_front();
		fCounts.silent++;
	}
	fQueue.push_back(eventName);
	fWake.notify_one();
}

bool SoundPlayer::WaitIdle(bigtime_t timeout)
{
	std::unique_lock lock(fLock);
	return fIdle.wait_for(lock, std::chrono::microseconds(timeout),
	                      [this] { return fQueue.empty() && !fBusy; });
}

SoundPlayer::Counts SoundPlayer::GetCounts()
{
	std::lock_guard lock(fLock);
	return fCounts;
}

namespace {

// The functions of libcanberra and ALSA that we call, found once, by the
// sound thread.
struct Canberra {
	decltype(&ca_context_create) create = nullptr;
	decltype(&ca_context_change_props) changeProps = nullptr;
	decltype(&ca_context_play) play = nullptr;
};

// ALSA prints every failure (no sound card, no configuration) to standard
// error. A missing device is normal here and not worth a line per beep;
// KIT_SOUND_DEBUG=1 keeps the messages.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...)
{
}

// The libraries' functions, or NULL when they cannot be loaded. Only the
// sound thread calls this.
const Canberra* LoadCanberra()
{
	static Canberra functions;
	static bool tried = false;
	static bool loaded = false;
	if (tried)
		return loaded ? &functions : nullptr;
	tried = true;
	// Never closed: libcanberra keeps its back-ends and contexts loaded.
	// ALSA comes first, so that its complaints are silenced before
	// libcanberra's ALSA back-end makes any.
	if (void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL)) {
		const char* debug = getenv("KIT_SOUND_DEBUG");
		auto setHandler = reinterpret_cast<decltype(&snd_lib_error_set_handler)>(
		        dlsym(alsa, "snd_lib_error_set_handler"));
		if (setHandler && (!debug || strcmp(debug, "1") != 0))
			setHandler(IgnoreAlsaError);
	}
	void* library = dlopen("libcanberra.so.0", RTLD_NOW | RTLD_LOCAL);
	if (!library)
		return nullptr;
	functions.create =
	        reinterpret_cast<decltype(functions.create)>(dlsym(library, "ca_context_create"));
	functions.changeProps = reinterpret_cast<decltype(functions.changeProps)>(
	        dlsym(library, "ca_context_change_props"));
	functions.play = reinterpret_cast<decltype(functions.play)>(dlsym(library, "ca_context_play"));
	loaded = functions.create && functions.changeProps && functions.play;
	return loaded ? &functions : nullptr;
}

} // namespace

void SoundPlayer::Run()
{
	std::unique_lock lock(fLock);
	while (true) {
		fWake.wait(lock, [this] { return !fQueue.empty(); });
		std::string eventName = std::move(fQueue.front());
		fQueue.pop_front();
		fBusy = true;
		lock.unlock();
		uint64_t Counts::*outcome = Handle(eventName);
		lock.lock();
		fCounts.*outcome += 1;
		fBusy = false;
		if (fQueue.empty())
			fIdle.notify_all();
	}
}

uint64_t SoundPlayer::Counts::*SoundPlayer::Handle(const std::string& eventName)
{
	std::optional<std::string> sound = SoundEvents::SoundOf(SoundEvents::DefaultPath(), eventName);
	if (!sound || sound->empty())
		return &Counts::silent;

	std::string file;
	if (sound->compare(0, 2, "~/") == 0) {
		file = HomeDirectory() + sound->substr(1);
	} else if ((*sound)[0] == '/') {
		file = *sound;
	}
	if (!file.empty() && access(file.c_str(), R_OK) != 0)
		return &Counts::failed;

	const Canberra* canberra = LoadCanberra();
	if (!canberra)
		return &Counts::failed;
	if (!fContext && !fContextFailed) {
		ca_context* context = nullptr;
		if (canberra->create(&context) == CA_SUCCESS) {
			canberra->changeProps(context, CA_PROP_APPLICATION_NAME, program_invocation_short_name,
			                      NULL);
			fContext = context;
		} else {
			fContextFailed = true;
		}
	}
	if (!fContext)
		return &Counts::failed;
	ca_context* context = static_cast<ca_context*>(fContext);
	int result;
	if (!file.empty()) {
		result = canberra->play(context, 0, CA_PROP_MEDIA_FILENAME, file.c_str(),
		                        CA_PROP_EVENT_DESCRIPTION, eventName.c_str(),
		                        CA_PROP_CANBERRA_CACHE_CONTROL, "volatile", NULL);
	} else {
		result = canberra->play(context, 0, CA_PROP_EVENT_ID, sound->c_str(),
		                        CA_PROP_EVENT_DESCRIPTION, eventName.c_str(), NULL);
	}
	return result == CA_SUCCESS ? &Counts::played : &Counts::failed;
}

} // namespace kit
