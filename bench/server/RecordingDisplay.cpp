#include "RecordingDisplay.h"

#include <chrono>

namespace bwbench {

namespace {

class RecordingWindow : public kit::DisplayWindow {
public:
	RecordingWindow(std::unique_ptr<kit::DisplayWindow> inner, RecordingDisplay* display)
	    : fInner(std::move(inner)), fDisplay(display)
	{
	}
	void Show() override { fInner->Show(); }
	void Hide() override { fInner->Hide(); }
	void SetFrame(BRect frame) override { fInner->SetFrame(frame); }
	void SetTitle(const char* title) override { fInner->SetTitle(title); }
	void SetWorkspaces(uint32 workspaces) override { fInner->SetWorkspaces(workspaces); }
	void SetFlags(uint32 flags) override { fInner->SetFlags(flags); }
	bool CopyArea(BRect from, BRect to) override { return fInner->CopyArea(from, to); }
	void Present(cairo_surface_t* surface, BPoint origin, BRect area) override
	{
		fInner->Present(surface, origin, area);
		fInner->Sync();
		fDisplay->NotePresent();
	}
	void Sync() override { fInner->Sync(); }

private:
	std::unique_ptr<kit::DisplayWindow> fInner;
	RecordingDisplay* fDisplay;
};

} // namespace

std::unique_ptr<kit::DisplayWindow>
RecordingDisplay::CreateWindow(const kit::DisplayWindowSpec& spec)
{
	std::unique_ptr<kit::DisplayWindow> inner = fHeadless->CreateWindow(spec);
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
