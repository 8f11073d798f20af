// The fixture of the x11 display tests: a private Xvfb, the kit's x11
// display installed as the process's display (wrapped so that tests can
// wait for pixels to reach the server), and a second X client that plays
// the desktop around the kit's windows.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "DisplayBackend.h"
#include "Window.h"
#include "X11Backend.h"
#include "XvfbServer.h"

namespace kit::test {

// Counts the update passes that windows presented, so a test can wait for
// the next one instead of sleeping, and the pixels they presented.
class PresentCounter {
public:
	void Count()
	{
		std::lock_guard lock(fMutex);
		fCount++;
		fChanged.notify_all();
	}
	uint64_t Now()
	{
		std::lock_guard lock(fMutex);
		return fCount;
	}
	// The pixels presented so far (uploads, not copies).
	void AddPixels(uint64_t pixels)
	{
		std::lock_guard lock(fMutex);
		fPixels += pixels;
	}
	uint64_t Pixels()
	{
		std::lock_guard lock(fMutex);
		return fPixels;
	}
	// Waits until more than `seen` passes were presented; false at the limit.
	bool WaitPast(uint64_t seen, std::chrono::milliseconds limit)
	{
		std::unique_lock lock(fMutex);
		return fChanged.wait_for(lock, limit, [&] { return fCount > seen; });
	}

private:
	std::mutex fMutex;
	std::condition_variable fChanged;
	uint64_t fCount = 0;
	uint64_t fPixels = 0;
};

class X11Test : public testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;

	// Waits until `condition` holds, checking again after every presented
	// update pass and every event of the test client; false after a
	// generous limit.
	bool WaitFor(const std::function<bool()>& condition);

	// The native window of the kit window titled `title`, once viewable.
	xcb_window_t Native(const std::string& title) { return fClient->WaitForViewable(title); }

	// Makes a new x11 display (its own connection) the process's display.
	void InstallX11();

	X11Backend& Backend() { return *fBackend; }
	XTestClient& Client() { return *fClient; }

	std::unique_ptr<XvfbServer> fServer;
	std::unique_ptr<XTestClient> fClient;
	X11Backend* fBackend = nullptr;             // owned by the kit's display slot
	std::shared_ptr<X11Connection> fConnection; // the latest display's
	std::shared_ptr<PresentCounter> fPresents = std::make_shared<PresentCounter>();
};

// Quits a window from the test's thread (it deletes itself).
inline void CloseWindow(BWindow* window)
{
	if (window && window->Lock())
		window->Quit();
}

} // namespace kit::test
