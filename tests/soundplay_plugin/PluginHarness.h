// The plug-in under test, in one process: a stand-in notification server
// (an application under Bellwether's signature that keeps every notice it
// gets), a scripted player, and the kit's manual clock that drives the
// plug-in's ticks. The test body runs in a helper thread while the server
// application runs in the main thread.
#pragma once

#include <gtest/gtest.h>

#include <Application.h>
#include <Clock.h>
#include <Messenger.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "Bellwether.h"
#include "BellwetherUI.h"
#include "ScriptedPlayer.h"

namespace sptest {

class NoticeServer : public BApplication {
public:
	NoticeServer() : BApplication(Bellwether::kSignature) {}

	void MessageReceived(BMessage* message) override
	{
		if (message->what != Bellwether::kNotificationMessage) {
			BApplication::MessageReceived(message);
			return;
		}
		std::lock_guard lock(fMutex);
		fNotices.push_back(*message);
		fChanged.notify_all();
	}

	// Waits until `count` notices arrived (false after a generous limit).
	bool WaitFor(size_t count)
	{
		std::unique_lock lock(fMutex);
		return fChanged.wait_for(lock, std::chrono::seconds(20),
			[&] { return fNotices.size() >= count; });
	}
	std::vector<BMessage> Notices()
	{
		std::lock_guard lock(fMutex);
		return fNotices;
	}

private:
	std::mutex fMutex;
	std::condition_variable fChanged;
	std::vector<BMessage> fNotices;
};

class PluginTest : public testing::Test {
protected:
	PluginTest() : fPlaylist(new ScriptedPlaylist(&fAlivePlaylists)), fController(fPlaylist) {}

	// Runs `body` with the server running; the instance is created before
	// and destroyed after it unless the body destroyed it.
	void WithPlugin(const std::function<void()>& body)
	{
		std::thread helper([&] {
			fInfo.controller = &fController;
			fOps = static_cast<interface_plugin_ops*>(
				plugin.get_plugin(&fData, PLUGINID, nullptr, 0, &fInfo, nullptr));
			body();
			Destroy();
			be_app_messenger.SendMessage(B_QUIT_REQUESTED);
		});
		fServer.Run();
		helper.join();
	}

	void Destroy()
	{
		if (fData != nullptr)
			plugin.destroy_plugin(fOps, std::exchange(fData, nullptr));
	}

	// Moves the clock on and returns after the sender has handled every tick
	// that came due.
	void Advance(bigtime_t us)
	{
		fClock->Advance(us);
		Sync();
	}
	void Tick() { Advance(2'000'000); }
	void Sync()
	{
		if (fData == nullptr)
			return;
		BMessage ping('png?');
		BMessage reply;
		BMessenger(static_cast<BLooper*>(fData)).SendMessage(&ping, &reply);
	}

	kit::ScopedManualClock fClock;
	NoticeServer fServer;
	std::atomic<int> fAlivePlaylists{0};
	ScriptedPlaylist* fPlaylist;  // the controller holds it
	ScriptedController fController;
	plugin_info fInfo{};
	interface_plugin_ops* fOps = nullptr;
	void* fData = nullptr;
};

}  // namespace sptest
