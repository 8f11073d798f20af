/*
 * Counts presents by wrapping each window that the inner display creates. A caller reads
 * Presents() before it sends, then waits for a higher count, so a present that lands before the
 * wait begins is not missed. One lock guards the count for both sides.
 */
#include "RecordingDisplay.h"

#include <chrono>

namespace bwbench {

namespace {

class RecordingWindow : public kit::test::ForwardingWindow {
public:
	RecordingWindow(std::unique_ptr<kit::DisplayWindow> inner, RecordingDisplay* display)
	    : ForwardingWindow(std::move(inner)), fDisplay(display)
	{
	}
	void Present(cairo_surface_t* surface, BPoint origin, BRect area) override
	{
		Inner().Present(surface, origin, area);
		// Syncing comes before counting, so a waiter wakes only after the inner window's sync has
		// returned.
		Inner().Sync();
		fDisplay->NotePresent();
	}

private:
	RecordingDisplay* fDisplay;
};

} // namespace

std::unique_ptr<kit::DisplayWindow>
RecordingDisplay::CreateWindow(const kit::DisplayWindowSpec& spec)
{
	std::unique_ptr<kit::DisplayWindow> inner = Inner().CreateWindow(spec);
	if (!inner)
		return nullptr;
	return std::make_unique<RecordingWindow>(std::move(inner), this);
}

int64 RecordingDisplay::Presents()
{
	std::lock_guard lock(fLock);
	return fPresents;
}

bool RecordingDisplay::WaitForPresentAfter(int64 count, bigtime_t timeoutUs)
{
	std::unique_lock lock(fLock);
	return fPresented.wait_for(lock, std::chrono::microseconds(timeoutUs),
	                           [&] { return fPresents > count; });
}

void RecordingDisplay::NotePresent()
{
	std::lock_guard lock(fLock);
	fPresents++;
	fPresented.notify_all();
}

} // namespace bwbench
