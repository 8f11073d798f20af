// A Bellwether server inside the test process: a real InfoApp (with its
// InfoWindow on the headless display) running in a thread of its own, as
// the program's main thread would run it. Tests talk to it with messages and
// replies, and look at the window's state and pixels with the window locked.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <Bitmap.h>
#include <Message.h>
#include <Messenger.h>

#include "Bellwether.h"

class InfoApp;
class InfoView;
class InfoWindow;

namespace bwtest {

class ServerHarness {
public:
	// Starts the server. The environment (KIT_DESKBAR, KIT_SOUND_LOG, the
	// settings file) is what the test set up before.
	ServerHarness();
	~ServerHarness();

	InfoApp* App() const { return fApp; }
	// Waits until the application's Run has returned (the server ended).
	bool WaitForExit(double seconds = 10.0);
	InfoWindow* Window() const { return fWindow; }

	// Sends to the application and waits for the answer.
	BMessage SendToApp(const BMessage& message);
	// Sends to the window directly and waits for the answer.
	BMessage SendToWindow(const BMessage& message);
	// Returns once the window has handled everything queued before.
	void SyncWindow();
	// Returns once the notices' sizes have settled (no re-stack queued)
	// and the window has presented the frame it owed.
	void Settle();
	// Runs `body` with the window locked.
	void Locked(const std::function<void()>& body);

	// The titles of the notices from the top of the stack down (by frame).
	std::vector<std::string> StackTitles();
	int32 CountNotices();
	// The window's pixels as last drawn (B_RGBA32), after pending updates.
	std::unique_ptr<BBitmap> Pixels();

private:
	std::thread fThread;
	std::atomic<bool> fExited{false};
	InfoApp* fApp = nullptr;
	InfoWindow* fWindow = nullptr;
};

// A notification message with the usual fields.
BMessage Notice(const char* title, const char* content = "text", const char* app = "App");

// A scripting request for the window's notices ("message"), sent through
// the application as another program would; `index` < 0: the whole list.
BMessage NoticeRequest(uint32 command, const char* property, int32 index = -1);

// Waits (at most `seconds`) until `condition` holds; false when it never did.
bool WaitUntil(const std::function<bool()>& condition, double seconds = 10.0);

// The settings file of this test process.
std::string SettingsPath();

} // namespace bwtest
