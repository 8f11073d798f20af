/*
 * Runs each test against its own X server and lets it wait on drawing instead of sleeping. SetUp
 * starts the server, then the client, then installs the backend inside a wrapper whose windows
 * report to one shared counter. Each Flush moves that counter and wakes WaitFor, which tests its
 * condition again. The counter outlives a display, so its totals carry on when InstallX11 runs
 * again within a test.
 */
#include "X11Fixture.h"

#include <chrono>

#include "ForwardingDisplay.h"

namespace kit::test {

namespace {

// A native window that tells the counter about every finished update pass
// and every upload.
class CountingWindow : public ForwardingWindow {
public:
	CountingWindow(std::unique_ptr<DisplayWindow> inner, std::shared_ptr<PresentCounter> counter)
	    : ForwardingWindow(std::move(inner)), fCounter(std::move(counter))
	{
	}
	void Present(cairo_surface_t* surface, BPoint origin, BRect area) override
	{
		Inner().Present(surface, origin, area);
		// A BRect includes both edges, hence the + 1: an area from 0 to 9 each way has an
		// IntegerWidth of 9 but covers 10 x 10 = 100 pixels.
		fCounter->AddPixels(static_cast<uint64_t>(area.IntegerWidth() + 1) *
		                    static_cast<uint64_t>(area.IntegerHeight() + 1));
	}
	void Flush() override
	{
		Inner().Flush();
		Inner().Sync(); // the pixels are on the server when the count moves
		fCounter->Count();
	}

private:
	std::shared_ptr<PresentCounter> fCounter;
};

// The x11 display, with counting windows.
class CountingDisplay : public ForwardingDisplay {
public:
	CountingDisplay(std::unique_ptr<DisplayBackend> inner, std::shared_ptr<PresentCounter> counter)
	    : ForwardingDisplay(std::move(inner)), fCounter(std::move(counter))
	{
	}
	std::unique_ptr<DisplayWindow> CreateWindow(const DisplayWindowSpec& spec) override
	{
		std::unique_ptr<DisplayWindow> window = Inner().CreateWindow(spec);
		if (!window)
			return nullptr;
		return std::make_unique<CountingWindow>(std::move(window), fCounter);
	}

private:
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
	// Taken before the move below empties `backend`; the wrapper then owns the object and this
	// pointer only borrows it.
	fBackend = static_cast<X11Backend*>(backend.get());
	fConnection = fBackend->Connection().shared_from_this();
	SetDisplay(std::make_unique<CountingDisplay>(std::move(backend), fPresents));
}

void X11Test::TearDown()
{
	if (fConnection) {
		// X errors arrive asynchronously, so the round trip brings in those of earlier requests
		// before they are counted.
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
		// Read before the condition is tested: a pass that lands between the test and the wait
		// already exceeds `seen`, so WaitPast returns at once rather than missing it.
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
