// ForwardingDisplay and ForwardingWindow: a display and its native windows
// that pass every call on to another display's, for the tests and the
// benchmarks that wrap a real display to watch it (count update passes,
// time presents). A wrapper overrides only what it watches.
//
// Threads: as the wrapped display's (DisplayBackend.h).
#pragma once

#include <memory>

#include <DisplayBackend.h>

namespace kit::test {

class ForwardingWindow : public DisplayWindow {
public:
	explicit ForwardingWindow(std::unique_ptr<DisplayWindow> inner) : fInner(std::move(inner)) {}

	void Show() override { fInner->Show(); }
	void Hide() override { fInner->Hide(); }
	void SetFrame(BRect frame) override { fInner->SetFrame(frame); }
	void SetTitle(const char* title) override { fInner->SetTitle(title); }
	void SetWorkspaces(uint32 workspaces) override { fInner->SetWorkspaces(workspaces); }
	void SetFlags(uint32 flags) override { fInner->SetFlags(flags); }
	bool CopyArea(BRect from, BRect to) override { return fInner->CopyArea(from, to); }
	bool GrowsKeepingPixels() override { return fInner->GrowsKeepingPixels(); }
	void Present(cairo_surface_t* surface, BPoint origin, BRect area) override
	{
		fInner->Present(surface, origin, area);
	}
	void Flush() override { fInner->Flush(); }
	void Sync() override { fInner->Sync(); }

protected:
	DisplayWindow& Inner() { return *fInner; }

private:
	std::unique_ptr<DisplayWindow> fInner;
};

class ForwardingDisplay : public DisplayBackend {
public:
	explicit ForwardingDisplay(std::unique_ptr<DisplayBackend> inner) : fInner(std::move(inner)) {}

	const char* Name() const override { return fInner->Name(); }
	std::unique_ptr<DisplayWindow> CreateWindow(const DisplayWindowSpec& spec) override
	{
		return fInner->CreateWindow(spec);
	}
	BRect ScreenFrame() override { return fInner->ScreenFrame(); }
	BRect DesktopFrame() override { return fInner->DesktopFrame(); }
	BRect WorkArea() override { return fInner->WorkArea(); }
	int32 CurrentWorkspace() override { return fInner->CurrentWorkspace(); }
	int32 CountWorkspaces() override { return fInner->CountWorkspaces(); }
	status_t GetDeskbar(BRect* frame, deskbar_location* location) override
	{
		return fInner->GetDeskbar(frame, location);
	}
	int32 RunAlert(const AlertSpec& alert) override { return fInner->RunAlert(alert); }
	BBitmap* CaptureScreen() override { return fInner->CaptureScreen(); }

protected:
	DisplayBackend& Inner() { return *fInner; }

private:
	std::unique_ptr<DisplayBackend> fInner;
};

} // namespace kit::test
