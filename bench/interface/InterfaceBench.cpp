// Benchmarks of the interface kit.
//
// StringWidth: a 40-character line measured again and for the first time
// (Latin, Greek and Cyrillic text adds cached advances of its characters,
// so both are fast), text that needs shaping (other scripts: Pango shapes it
// on its first measure, later ones come from the width cache), and one
// layout's worth of prefix widths of a long body. Target: under 5 us for a
// 40-character line.
//
// DrawPresent: one 300 x 60 notice panel drawn into the window's surface and
// presented to the headless display (Invalidate + UpdateIfNeeded), with and
// without a PNG snapshot of the whole screen.
//
// PanelsPushedDown: a screen-tall column of panels all pushed down by one
// panel (one drawn anew at the top, the rest copied from their kept pixels).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DisplayBackend.h"
#include "Font.h"
#include "View.h"
#include "Window.h"

namespace {

const char* kLine = "Re: the meeting on Thursday is moved to "; // 40 characters

void BM_StringWidthCached(benchmark::State& state)
{
	const BFont& font = *be_plain_font;
	font.StringWidth(kLine);
	for (auto _ : state)
		benchmark::DoNotOptimize(font.StringWidth(kLine));
}
BENCHMARK(BM_StringWidthCached);

void BM_StringWidthFirstTime(benchmark::State& state)
{
	// Distinct lines, so that every measure shapes text anew.
	const BFont& font = *be_plain_font;
	std::vector<std::string> lines;
	for (int i = 0; i < 4096; i++) {
		char text[64];
		snprintf(text, sizeof(text), "Re: the meeting on Thursday is mo%07d", i);
		lines.emplace_back(text);
	}
	size_t next = 0;
	int round = 0;
	for (auto _ : state) {
		if (next == lines.size()) {
			// Start over with new lines, the old ones are cached now.
			state.PauseTiming();
			round++;
			for (size_t i = 0; i < lines.size(); i++) {
				char text[64];
				snprintf(text, sizeof(text), "Re: the meeting on Thursday %03d%07zu", round, i);
				lines[i] = text;
			}
			next = 0;
			state.ResumeTiming();
		}
		benchmark::DoNotOptimize(font.StringWidth(lines[next++].c_str()));
	}
}
BENCHMARK(BM_StringWidthFirstTime);

void BM_StringWidthFirstTimeShaped(benchmark::State& state)
{
	// Text outside Latin goes through Pango's shaping (and its fallback
	// fonts) on its first measure; later measures come from the cache.
	const BFont& font = *be_plain_font;
	int i = 0;
	for (auto _ : state) {
		char text[96];
		snprintf(text, sizeof(text), "Überweisung erhalten — 通知 %08d ✓", i++);
		benchmark::DoNotOptimize(font.StringWidth(text));
	}
}
BENCHMARK(BM_StringWidthFirstTimeShaped);

void BM_StringWidthLayoutPass(benchmark::State& state)
{
	// The widths one wrap of a 300-byte body asks for: every prefix that
	// ends before a space, measured from the line start.
	std::string body;
	while (body.size() < 300)
		body += "the quick brown fox jumps over the lazy dog ";
	const BFont& font = *be_plain_font;
	for (auto _ : state) {
		size_t start = 0;
		for (size_t p = body.find(' '); p != std::string::npos; p = body.find(' ', p + 1)) {
			float width = font.StringWidth(body.c_str() + start, static_cast<int32>(p - start));
			if (width > 260) {
				start = p;
			}
			benchmark::DoNotOptimize(width);
		}
	}
}
BENCHMARK(BM_StringWidthLayoutPass);

// A panel like a notice: background, a frame, an icon-sized block, a bold
// title and two lines of text, and the close box.
class PanelView : public BView {
public:
	explicit PanelView(BRect frame) : BView(frame, "panel", B_FOLLOW_ALL, B_WILL_DRAW)
	{
		SetViewColor(218, 218, 218);
	}
	void Draw(BRect) override
	{
		SetHighColor(120, 120, 120);
		StrokeRect(Bounds());
		SetHighColor(60, 90, 200);
		FillRect(BRect(6, 6, 37, 37));
		SetDrawingMode(B_OP_ALPHA);
		SetHighColor(0, 0, 0);
		SetFont(be_bold_font);
		DrawString("Mail from Alice", BPoint(44, 16));
		SetFont(be_plain_font);
		DrawString("Re: the meeting on Thursday is moved", BPoint(44, 32));
		DrawString("to the small room, second floor.", BPoint(44, 46));
		SetDrawingMode(B_OP_COPY);
		BRect close(283, 2, 294, 12);
		SetHighColor(218, 218, 218);
		FillRect(close);
		SetHighColor(0, 0, 0);
		StrokeRect(close);
		StrokeLine(BPoint(286.5, 5), BPoint(290.5, 9));
		StrokeLine(BPoint(286.5, 9), BPoint(290.5, 5));
	}
};

void DrawPresent(benchmark::State& state, const char* snapshot)
{
	if (snapshot)
		setenv("KIT_SNAPSHOT", snapshot, 1);
	else
		unsetenv("KIT_SNAPSHOT");
	kit::SetDisplay(kit::CreateHeadlessBackend());
	auto* window = new BWindow(BRect(800, 100, 1099, 159), "bench", B_BORDERED_WINDOW,
	                           B_AVOID_FRONT | B_AVOID_FOCUS);
	auto* view = new PanelView(window->Bounds());
	window->AddChild(view);
	window->Show();
	window->Lock();
	window->UpdateIfNeeded();
	for (auto _ : state) {
		view->Invalidate();
		window->UpdateIfNeeded();
	}
	window->Quit();
	kit::SetDisplay(nullptr);
	if (snapshot)
		remove(snapshot);
}

void BM_DrawPresentHeadless(benchmark::State& state)
{
	DrawPresent(state, nullptr);
}
BENCHMARK(BM_DrawPresentHeadless)->Unit(benchmark::kMicrosecond);

void BM_DrawPresentHeadlessWithSnapshot(benchmark::State& state)
{
	std::string path = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") +
	                   "/bench-interface-snapshot.png";
	DrawPresent(state, path.c_str());
}
BENCHMARK(BM_DrawPresentHeadlessWithSnapshot)->Unit(benchmark::kMicrosecond);

} // namespace

// A column of panels in a window as tall as the screen, where each round
// pushes every panel down by one panel height and the one pushed out comes
// back at the top drawn anew: what a new notice does to those shown. The
// moved panels are copied from their kept pixels, not drawn.
void BM_PanelsPushedDownHeadless(benchmark::State& state)
{
	unsetenv("KIT_SNAPSHOT");
	kit::SetDisplay(kit::CreateHeadlessBackend());
	constexpr int kPanels = 17, kStep = 61;
	auto* window = new BWindow(BRect(800, 20, 1099, 20 + kPanels * kStep - 1), "bench",
	                           B_BORDERED_WINDOW, B_AVOID_FRONT | B_AVOID_FOCUS);
	std::vector<PanelView*> panels;
	for (int i = 0; i < kPanels; i++) {
		auto* view = new PanelView(BRect(0, i * kStep, 299, i * kStep + kStep - 2));
		view->SetResizingMode(B_FOLLOW_NONE);
		window->AddChild(view);
		panels.push_back(view);
	}
	window->Show();
	window->Lock();
	window->UpdateIfNeeded();
	for (auto _ : state) {
		for (PanelView* view : panels) {
			if (view->Frame().top + kStep >= kPanels * kStep) {
				view->MoveTo(0, 0);
				view->Invalidate();
			} else {
				view->MoveBy(0, kStep);
			}
		}
		window->UpdateIfNeeded();
	}
	window->Quit();
	kit::SetDisplay(nullptr);
}
BENCHMARK(BM_PanelsPushedDownHeadless)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
