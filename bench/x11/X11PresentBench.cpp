// Time to draw and present one 300 x 60 notice panel on the x11 display
// (under a private Xvfb): the kit draws the panel into its surface, copies
// it into the X window, and waits until the X server has it (Sync). A
// second figure leaves out the wait, as the window's own update pass does.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "DisplayBackend.h"
#include "Font.h"
#include "View.h"
#include "Window.h"
#include "X11Display.h"
#include "XvfbServer.h"

namespace {

// A panel like a notice: background, a frame, an icon-sized block, a bold
// title and two lines of text.
class PanelView : public BView {
public:
	explicit PanelView(BRect frame) : BView(frame, "panel", B_FOLLOW_ALL, B_WILL_DRAW)
	{
		SetViewColor(216, 216, 216);
	}
	void Draw(BRect) override
	{
		SetHighColor(120, 120, 120);
		StrokeRect(Bounds());
		SetHighColor(60, 90, 200);
		FillRect(BRect(6, 6, 37, 37));
		SetHighColor(0, 0, 0);
		SetFont(be_bold_font);
		DrawString("Mail from Alice", BPoint(44, 16));
		SetFont(be_plain_font);
		DrawString("Re: the meeting on Thursday is moved", BPoint(44, 32));
		DrawString("to the small room, second floor.", BPoint(44, 46));
	}
};

struct Setup {
	std::unique_ptr<kit::test::XvfbServer> server;
	BWindow* window = nullptr;
	BView* view = nullptr;
	bool ok = false;
};

Setup& Shared()
{
	static Setup setup = [] {
		Setup s;
		s.server = std::make_unique<kit::test::XvfbServer>();
		if (!s.server->IsRunning()) {
			fprintf(stderr, "bench_x11_present: %s\n", s.server->Error().c_str());
			return s;
		}
		setenv("DISPLAY", s.server->Display().c_str(), 1);
		setenv("KIT_BACKEND", "x11", 1);
		status_t error;
		std::unique_ptr<kit::DisplayBackend> backend = kit::CreateX11Backend(&error);
		if (!backend)
			return s;
		kit::SetDisplay(std::move(backend));
		s.window = new BWindow(BRect(100, 100, 399, 159), "Bench", B_BORDERED_WINDOW,
		                       B_AVOID_FRONT | B_AVOID_FOCUS);
		s.view = new PanelView(s.window->Bounds());
		s.window->AddChild(s.view);
		s.window->Show();
		s.ok = true;
		return s;
	}();
	return setup;
}

void DrawAndPresent(benchmark::State& state, bool sync)
{
	Setup& s = Shared();
	if (!s.ok) {
		state.SkipWithError("no X server");
		return;
	}
	for (auto _ : state) {
		s.window->Lock();
		s.view->Invalidate();
		if (sync)
			s.window->Sync(); // draws the update, presents it, waits for the server
		else
			s.window->UpdateIfNeeded();
		s.window->Unlock();
	}
}

void BM_X11DrawPresentSync(benchmark::State& state)
{
	DrawAndPresent(state, true);
}
void BM_X11DrawPresent(benchmark::State& state)
{
	DrawAndPresent(state, false);
}
BENCHMARK(BM_X11DrawPresentSync)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_X11DrawPresent)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
