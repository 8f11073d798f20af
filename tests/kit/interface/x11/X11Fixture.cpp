#include "X11Fixture.h"

#include <chrono>

namespace kit::test {

namespace {

// A native window that tells the counter about every finished update pass.
class CountingWindow : public DisplayWindow {
public:
	CountingWindow(std::unique_ptr<DisplayWindow> inner, std::shared_ptr<PresentCounter> counter)
	    : fInner(std::move(inner)), fCounter(std::move(counter))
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
	}
	void Flush() override
	{
		fInner->Flush();
		fInner->Sync(); // the pixels are on the server when the count moves
		fCounter->Count();
	}
	void Sync() override { fInner->Sync(); }

private:
	std::unique_ptr<DisplayWindow> fInner;
	std::shared_ptr<PresentCounter> fCounter;
};

// The x11 display, with counting windows.
class CountingDisplay : public DisplayBackend {
public:
	CountingDisplay(std::unique_ptr<DisplayBackend> inner, std::shared_ptr<PresentCounter> counter)
	    : fInner(std::move(inner)), fCounter(std::move(counter))
	{
	}
	const char* Name() const override { return fInner->Name(); }
	std::unique_ptr<DisplayWindow> CreateWindow(const DisplayWindowSpec& spec) override
	{
		std::unique_ptr<DisplayWindow> window = fInner->CreateWindow(spec);
		if (!window)
			return nullptr;
		return std::make_unique<CountingWindow>(std::move(window), fCounter);
	}
	BRect ScreenFrame() override { return fInner->ScreenFrame(); }
	int32 CurrentWorkspace() override { return fInner->CurrentWorkspace(); }
	int32 CountWorkspaces() override { return fInner->CountWorkspaces(); }
	status_t GetDeskbar(BRect* frame, deskbar_location* location) override
	{
		return fInner->GetDeskbar(frame, location);
	}
	BBitmap* CaptureScreen() override { return fInner->CaptureScreen(); }

private:
	std::unique_ptr<DisplayBackend> fInner;
	std::shared_ptr<PresentCounter> fCounter;
};

} // namespace

void X11Test::SetUp()
{
	fServer = std::make_unique<XvfbServer>();
	ASSERT_TRUE(fServer->IsRunning()) << fServer->Error();
	setenv("DISPLAY", fServer->Display().c_str(), 1);
	setenv("KIT_BACKEND", "x11", 1);
	fClient = std::make_unique<XTestClient>(fServer->Display());
	ASSERT_TRUE(fClient->IsConnected());
	InstallX11();
}

void X11Test::InstallX11()
{
	status_t error = B_ERROR;
	std::unique_ptr<DisplayBackend> backend = CreateX11Backend(&error);
	ASSERT_TRUE(backend) << "the x11 display did not connect to " << fServer->Display();
	if (fConnection) {
		EXPECT_EQ(fConnection->ErrorCount(), 0) << "the backend caused X protocol errors";
	}
	fBackend = static_cast<X11Backend*>(backend.get());
	fConnection = fBackend->Connection().shared_from_this();
	SetDisplay(std::make_unique<CountingDisplay>(std::move(backend), fPresents));
}

void X11Test::TearDown()
{
	if (fConnection) {
		fConnection->RoundTrip();
		EXPECT_EQ(fConnection->ErrorCount(), 0) << "the backend caused X protocol errors";
	}
	fClient.reset();
	SetDisplay(nullptr);
	fBackend = nullptr;
	fConnection.reset();
	fServer.reset();
	unsetenv("DISPLAY");
	setenv("KIT_BACKEND", "headless", 1);
}

bool X11Test::WaitFor(const std::function<bool()>& condition)
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	for (;;) {
		uint64_t seen = fPresents->Now();
		if (condition())
			return true;
		auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
		        deadline - std::chrono::steady_clock::now());
		if (left.count() <= 0)
			return false;
		// A presented pass is what changes pixels; wait for the next one.
		fPresents->WaitPast(seen, left);
	}
}

} // namespace kit::test
