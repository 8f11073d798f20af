// A display (headless, or x11 under Xvfb) that notes when each window's
// pixels are on the display (presented, and for x11 synced with the X
// server), so that a benchmark can time a notice from its send to its
// pixels.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include <DisplayBackend.h>

#include "ForwardingDisplay.h"

namespace bwbench {

class RecordingDisplay : public kit::test::ForwardingDisplay {
public:
	// Wraps `inner` (the headless display when none is given).
	explicit RecordingDisplay(std::unique_ptr<kit::DisplayBackend> inner = nullptr)
	    : ForwardingDisplay(inner ? std::move(inner) : kit::CreateHeadlessBackend())
	{
	}

	std::unique_ptr<kit::DisplayWindow> CreateWindow(const kit::DisplayWindowSpec& spec) override;

	// The number of presents so far, and a wait for a present past `count`.
	int64 Presents();
	bool WaitForPresentAfter(int64 count, bigtime_t timeoutUs);

	void NotePresent();

private:
	std::mutex fLock;
	std::condition_variable fPresented;
	int64 fPresents = 0;
};

} // namespace bwbench
