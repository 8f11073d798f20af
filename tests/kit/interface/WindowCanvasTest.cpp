// The window canvas keeps the pixels of opaque leaf views drawn whole: a
// view that only moved, or only lay under its parent's redraw, is copied
// instead of drawn again, and what stayed in place is not presented again.
// Whatever happens to the views, the window's pixels must equal a drawing
// of every view from scratch, and the screen must show exactly those.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "CopyingDisplay.h"
#include "InterfaceTestSupport.h"

using namespace kit::test;

namespace {

constexpr float kPanelHeight = 29; // bounds height: 30 pixel rows
constexpr float kWidth = 199;

// A frame like the notification window's: it paints all of itself (no view
// colour) and invalidates itself whenever its size changes.
class FrameView : public BView {
public:
	FrameView(BRect frame) : BView(frame, "frame", B_FOLLOW_ALL, B_WILL_DRAW | B_FRAME_EVENTS)
	{
		SetViewColor(B_TRANSPARENT_COLOR);
	}
	void Draw(BRect update) override
	{
		SetHighColor(230, 230, 230);
		FillRect(update);
		SetHighColor(90, 90, 90);
		StrokeRect(Bounds());
	}
	void FrameResized(float, float) override { Invalidate(); }
};

// A panel with its own colour, a number and a line of text.
class PanelView : public FunctionView {
public:
	PanelView(int number, rgb_color color, float height = kPanelHeight)
	    : FunctionView(BRect(0, 0, kWidth - 4, height), [number](BView* view, BRect) {
		      view->SetHighColor(0, 0, 0);
		      view->StrokeRect(view->Bounds());
		      view->SetFont(be_plain_font);
		      view->DrawString(("Panel " + std::to_string(number) + " ÄÖ").c_str(), BPoint(8, 20));
		      view->SetHighColor(200, 30, 30);
		      view->FillRect(BRect(150, 6, 150 + number * 3, 12));
		      // Its last row, so that a row more or less shows.
		      view->SetHighColor(30, 30, 200);
		      view->StrokeLine(BPoint(0, view->Bounds().bottom),
		                       BPoint(view->Bounds().right, view->Bounds().bottom));
	      })
	{
		SetViewColor(color);
	}
};

rgb_color ColorOf(int n)
{
	return make_color(static_cast<uint8>(60 + 37 * n), static_cast<uint8>(220 - 23 * n),
	                  static_cast<uint8>(120 + 11 * n));
}

std::vector<uint32> Words(const BBitmap& bitmap, BRect part)
{
	std::vector<uint32> words;
	for (int32 y = static_cast<int32>(part.top); y <= part.bottom; y++) {
		auto* row = reinterpret_cast<const uint32*>(static_cast<const uint8*>(bitmap.Bits()) +
		                                            y * bitmap.BytesPerRow());
		for (int32 x = static_cast<int32>(part.left); x <= part.right; x++)
			words.push_back(row[x] | 0xff000000u);
	}
	return words;
}

// The notification window's way of stacking: newest on top, each panel
// right under the one before, the window as tall as the column; or, `tall`,
// never resized and reaching down to `bottom` (by default far past the
// screen, which cuts it), so that the frame's pixels stay where they are
// while the panels move.
class Column {
public:
	// Panels `height` tall (bounds) with `gap` between them: fractions make
	// the panels' edges round differently from place to place.
	explicit Column(float height = kPanelHeight, float gap = 1, bool tall = false,
	                float bottom = 2500)
	    : fWindow(BRect(100, 100, 100 + kWidth, tall ? bottom : 110)), fHeight(height), fGap(gap),
	      fTall(tall)
	{
		fFrame = fWindow.Add(new FrameView(fWindow->Bounds()));
	}
	void Insert(size_t index, int number)
	{
		Locked([&] {
			auto* panel = new PanelView(number, ColorOf(number), fHeight);
			fPanels.insert(fPanels.begin() + index, panel);
			fFrame->AddChild(panel);
			Stack();
		});
	}
	void Remove(size_t index)
	{
		Locked([&] {
			PanelView* panel = fPanels[index];
			fPanels.erase(fPanels.begin() + index);
			fFrame->RemoveChild(panel);
			delete panel;
			Stack();
		});
	}
	void Locked(const std::function<void()>& change)
	{
		fWindow->Lock();
		change();
		fWindow->Unlock();
	}
	PanelView* Panel(size_t index) { return fPanels[index]; }
	BWindow* Window() { return fWindow.Get(); }
	// Runs the pending update pass.
	void Update() { fWindow.Pixels(); }
	size_t Count() const { return fPanels.size(); }

	// The window's pixels now; then the same with every view drawn anew.
	void ExpectSameAsFreshDrawing(const char* step)
	{
		BRect area;
		std::unique_ptr<BBitmap> now = fWindow.Pixels(&area);
		ASSERT_TRUE(now);
		// What the display shows is what the window holds.
		std::unique_ptr<BBitmap> screen(kit::Display().CaptureScreen());
		ASSERT_TRUE(screen);
		BRect frame = fWindow->Frame();
		BRect onScreen(frame.left, frame.top, frame.left + now->Bounds().Width(),
		               frame.top + now->Bounds().Height());
		EXPECT_EQ(Words(*screen, onScreen), Words(*now, now->Bounds()))
		        << step << ": the screen differs from the window";
		Locked([&] {
			fFrame->Invalidate();
			for (PanelView* panel : fPanels)
				panel->Invalidate();
		});
		std::unique_ptr<BBitmap> fresh = fWindow.Pixels();
		EXPECT_EQ(Words(*now, now->Bounds()), Words(*fresh, fresh->Bounds()))
		        << step << ": kept pixels differ from a fresh drawing";
	}

private:
	void Stack()
	{
		float y = 4;
		for (PanelView* panel : fPanels) {
			panel->MoveTo(2, y);
			y += fHeight + fGap;
		}
		if (!fTall)
			fWindow->ResizeTo(kWidth, y + 3);
	}

	TestWindow fWindow;
	float fHeight, fGap;
	bool fTall;
	FrameView* fFrame;
	std::vector<PanelView*> fPanels;
};

struct Step {
	const char* name;
	std::function<void(Column&)> apply;
};

void PrintTo(const Step& step, std::ostream* os)
{
	*os << step.name;
}

class WindowCanvasTest : public testing::TestWithParam<Step> {};

void RunStep(Column& column, const Step& step)
{
	for (int n = 0; n < 5; n++)
		column.Insert(0, n);
	column.ExpectSameAsFreshDrawing("the first five");
	step.apply(column);
	column.ExpectSameAsFreshDrawing(step.name);
	// And once more on top of it: the state after a change is kept right.
	column.Insert(0, 9);
	column.ExpectSameAsFreshDrawing("a new panel after it");
	column.Remove(column.Count() - 1);
	column.ExpectSameAsFreshDrawing("the oldest removed after it");
}

TEST_P(WindowCanvasTest, KeptPixelsEqualAFreshDrawing)
{
	Column column;
	RunStep(column, GetParam());
}

// The same in a window that keeps its size: the frame's pixels stay where
// they are while the panels move, and must stay right too.
TEST_P(WindowCanvasTest, KeptPixelsEqualAFreshDrawingInAWindowOfFixedSize)
{
	Column column(kPanelHeight, 1, true);
	RunStep(column, GetParam());
}

// And in one that its own bottom edge cuts (at a fractional place) through
// the text of the oldest panels.
TEST_P(WindowCanvasTest, KeptPixelsEqualAFreshDrawingInAWindowItsOwnBottomCuts)
{
	Column column(kPanelHeight, 1, true, 237.5f);
	RunStep(column, GetParam());
}

const Step kSteps[] = {Step{"NewOnTop", [](Column& c) { c.Insert(0, 5); }},
                       Step{"MiddleRemoved", [](Column& c) { c.Remove(2); }},
                       Step{"Replaced",
                            [](Column& c) {
	                            c.Remove(1);
	                            c.Insert(1, 7);
                            }},
                       Step{"RecolouredUnderItsParentsRedraw",
                            [](Column& c) {
	                            // Only the parent asks for a redraw: the new colour
	                            // still shows.
	                            c.Locked([&] { c.Panel(3)->SetViewColor(kBlack); });
	                            c.Insert(0, 6);
                            }},
                       Step{"HiddenAndShown",
                            [](Column& c) {
	                            c.Locked([&] { c.Panel(1)->Hide(); });
	                            c.ExpectSameAsFreshDrawing("hidden");
	                            c.Locked([&] { c.Panel(1)->Show(); });
                            }},
                       Step{"ShrunkAndGrownOnePanelAtATime",
                            [](Column& c) {
	                            // The window's pixels stay in place while it shrinks
	                            // and grows within the room its surface keeps; the
	                            // rows it gives up and takes again hold nothing old.
	                            for (int n = 0; n < 3; n++) {
		                            c.Remove(0);
		                            c.ExpectSameAsFreshDrawing("shrunk by a panel");
	                            }
	                            for (int n = 0; n < 4; n++) {
		                            c.Insert(0, 10 + n);
		                            c.ExpectSameAsFreshDrawing("grown by a panel");
	                            }
                            }},
                       Step{"ScrolledSeveralTimes",
                            [](Column& c) {
	                            // The kept panels move down again and again; the
	                            // frame's edges and what comes in stay right.
	                            for (int n = 0; n < 4; n++) {
		                            c.Insert(0, 20 + n);
		                            c.ExpectSameAsFreshDrawing("scrolled by a panel");
	                            }
	                            c.Insert(0, 24);
	                            c.Insert(0, 25);
                            }},
                       Step{"ScrolledPastTheSpareRows",
                            [](Column& c) {
	                            // Far more panels than the screen's rows: the window
	                            // is cut at the screen.
	                            for (int n = 0; n < 70; n++) {
		                            c.Insert(0, n % 7);
		                            if (n % 5 == 4)
			                            c.ExpectSameAsFreshDrawing("scrolled past the spare rows");
	                            }
                            }},
                       Step{"ScrolledWithAPanelOfAnotherShift",
                            [](Column& c) {
	                            c.Locked([&] {
		                            c.Insert(0, 5);
		                            c.Panel(3)->MoveBy(0, 2);
		                            c.Panel(4)->MoveBy(1, 0);
	                            });
	                            c.ExpectSameAsFreshDrawing("moved otherwise in the same pass");
	                            c.Locked([&] {
		                            c.Insert(0, 6);
		                            c.Panel(1)->MoveBy(0, -31);
	                            });
                            }},
                       Step{"ScrolledWhileShrinkingAndGrowing",
                            [](Column& c) {
	                            // Down and up again, the window's height changing
	                            // with every step.
	                            for (int n = 0; n < 3; n++) {
		                            c.Insert(0, 11 + n);
		                            c.Insert(0, 14 + n);
		                            c.ExpectSameAsFreshDrawing("grown, scrolled down");
		                            c.Remove(0);
		                            c.ExpectSameAsFreshDrawing("shrunk, scrolled up");
		                            c.Remove(c.Count() - 1);
		                            c.Remove(0);
		                            c.ExpectSameAsFreshDrawing("shrunk twice");
	                            }
                            }},
                       Step{"GrownAtItsTopEdge",
                            [](Column& c) {
	                            // The window moves up as it grows: the display
	                            // window moves too, and the copies go first.
	                            c.Locked([&] {
		                            c.Insert(0, 5);
		                            c.Window()->MoveBy(0, -40);
	                            });
	                            c.ExpectSameAsFreshDrawing("moved up and grown");
	                            c.Locked([&] {
		                            c.Insert(0, 6);
		                            c.Window()->MoveBy(3, 0);
	                            });
                            }},
                       Step{"LooseDrawing", [](Column& c) {
	                            // Drawing outside an update pass, then a move.
	                            c.Locked([&] {
		                            c.Panel(2)->SetHighColor(0, 0, 255);
		                            c.Panel(2)->FillRect(BRect(100, 2, 120, 20));
		                            c.Panel(2)->Invalidate();
	                            });
	                            c.Insert(0, 8);
                            }}};

std::string StepName(const testing::TestParamInfo<Step>& info)
{
	return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Steps, WindowCanvasTest, testing::ValuesIn(kSteps), StepName);

// The same steps on a display that copies the moved panels on its side, as
// an X server does: what the display shows after each pass must be the
// window's pixels without any exposure to repair it, also where the window
// grew (the display window grows before the copies, which then write into
// the rows it gained but read only those it had) or moved (the copies go
// before the new frame).
class WindowCanvasCopyTest : public testing::TestWithParam<Step> {
protected:
	void SetUp() override
	{
		kit::SetDisplay(std::make_unique<CopyingDisplay>(kit::CreateHeadlessBackend()));
	}
	void TearDown() override { kit::SetDisplay(nullptr); }
};

TEST_P(WindowCanvasCopyTest, DisplayShowsTheKeptPixelsAfterEveryPass)
{
	Column column;
	RunStep(column, GetParam());
}

TEST_P(WindowCanvasCopyTest, DisplayShowsTheKeptPixelsInAWindowOfFixedSize)
{
	Column column(kPanelHeight, 1, true);
	RunStep(column, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Steps, WindowCanvasCopyTest, testing::ValuesIn(kSteps), StepName);

TEST(WindowCanvasDrawTest, PanelsThatOnlyMovedAreNotDrawnAgain)
{
	Column column;
	for (int n = 0; n < 4; n++)
		column.Insert(0, n);
	column.ExpectSameAsFreshDrawing("four panels");
	std::vector<int> draws;
	for (size_t i = 0; i < column.Count(); i++)
		draws.push_back(column.Panel(i)->fDraws);
	column.Insert(0, 4);
	column.ExpectSameAsFreshDrawing("one more on top");
	// ExpectSameAsFreshDrawing drew everything once more at its end.
	for (size_t i = 1; i < column.Count(); i++)
		EXPECT_EQ(column.Panel(i)->fDraws, draws[i - 1] + 1) << "panel " << i;
}

TEST(WindowCanvasDrawTest, PanelsWhoseEdgesRoundOtherwiseAfterAMoveAreCopiedAndGrowByARow)
{
	// Panels 30.5 pixels tall cover 30 or 31 pixel rows, by where they are:
	// one that moved is copied where the rows it covered before and now
	// meet, and only a row it gained is drawn. With less than a pixel
	// between them, neighbours share a row, and the one drawn later holds
	// it: the other's kept pixels are not all its own, and it is drawn
	// anew. Either way the pixels are those of a fresh drawing.
	for (const float gap : {1.25f, 0.75f}) {
		SCOPED_TRACE("gap " + std::to_string(gap));
		Column column(29.5f, gap);
		for (int n = 0; n < 4; n++)
			column.Insert(0, n);
		column.ExpectSameAsFreshDrawing("four panels");
		int grown = 0;
		for (int n = 4; n < 12; n++) {
			std::vector<int> draws;
			for (size_t i = 0; i < column.Count(); i++)
				draws.push_back(column.Panel(i)->fDraws);
			column.Insert(0, n);
			column.Update();
			for (size_t i = 1; i < column.Count() && gap > 1; i++) {
				PanelView* panel = column.Panel(i);
				if (panel->fDraws == draws[i - 1])
					continue;
				EXPECT_EQ(panel->fDraws, draws[i - 1] + 1) << "panel " << i;
				EXPECT_EQ(panel->fLastUpdate.Height(), 0.0f)
				        << "panel " << i << " drew more than a row";
				grown++;
			}
			column.ExpectSameAsFreshDrawing(("panel " + std::to_string(n) + " on top").c_str());
		}
		if (gap > 1) {
			EXPECT_GT(grown, 0);
		}
	}
}

} // namespace

// Panels in a transparent view that draws nothing itself: the window's own
// colour shows around them and is not painted under them; after the panels
// move (their kept pixels copied where they lie, drawn from the bottom up)
// the window equals a fresh drawing.
TEST(WindowCanvasDrawTest, PanelsInATransparentViewWithoutDrawMoveAndShowAsDrawnAnew)
{
	TestWindow window(BRect(100, 100, 100 + kWidth, 229));
	auto* holder = new BView(window->Bounds(), "holder", B_FOLLOW_ALL, 0);
	holder->SetViewColor(B_TRANSPARENT_COLOR);
	window.Add(holder);
	std::vector<PanelView*> panels;
	auto stack = [&](float top) {
		float y = top;
		for (PanelView* panel : panels) {
			panel->MoveTo(2, y);
			y += kPanelHeight + 2;
		}
	};
	window->Lock();
	for (int n = 0; n < 3; n++) {
		panels.insert(panels.begin(), new PanelView(n, ColorOf(n)));
		holder->AddChild(panels.front());
	}
	stack(3);
	window->Unlock();
	std::unique_ptr<BBitmap> first = window.Pixels();
	ASSERT_TRUE(first);
	for (float top : {20.0f, 7.0f, 33.0f}) {
		window->Lock();
		stack(top);
		window->Unlock();
		std::unique_ptr<BBitmap> moved = window.Pixels();
		ASSERT_TRUE(moved);
		window->Lock();
		holder->Invalidate();
		for (PanelView* panel : panels)
			panel->Invalidate();
		window->Unlock();
		std::unique_ptr<BBitmap> fresh = window.Pixels();
		EXPECT_EQ(Words(*moved, moved->Bounds()), Words(*fresh, fresh->Bounds()))
		        << "panels moved to " << top;
	}
}

// Rows a window gains show what new memory shows where no view paints (the
// window's own top view made transparent too), also when it had drawn there
// before it last shrank.
TEST(WindowCanvasDrawTest, RowsRegainedAfterAShrinkAreClearAsInANewWindow)
{
	const BRect tall(100, 100, 100 + kWidth, 229);
	auto build = [](TestWindow& window, int panels) {
		window->Lock();
		BView* top = window->FindView("top view");
		if (top)
			top->SetViewColor(B_TRANSPARENT_COLOR);
		window->Unlock();
		auto* holder = new BView(window->Bounds(), "holder", B_FOLLOW_ALL, 0);
		holder->SetViewColor(B_TRANSPARENT_COLOR);
		window.Add(holder);
		window->Lock();
		for (int n = 0; n < panels; n++) {
			auto* panel = new PanelView(n, ColorOf(n));
			holder->AddChild(panel);
			panel->MoveTo(2, 3 + n * (kPanelHeight + 2));
		}
		window->Unlock();
		return holder;
	};
	TestWindow window(tall);
	BView* holder = build(window, 3);
	ASSERT_TRUE(window.Pixels());
	window->Lock();
	window->ResizeTo(kWidth, 39);
	window->Unlock();
	ASSERT_TRUE(window.Pixels());
	window->Lock();
	while (holder->CountChildren() > 1) {
		BView* last = holder->ChildAt(holder->CountChildren() - 1);
		holder->RemoveChild(last);
		delete last;
	}
	window->ResizeTo(kWidth, tall.Height());
	window->Unlock();
	std::unique_ptr<BBitmap> regrown = window.Pixels();
	ASSERT_TRUE(regrown);

	TestWindow fresh(tall);
	build(fresh, 1);
	std::unique_ptr<BBitmap> expected = fresh.Pixels();
	ASSERT_TRUE(expected);
	// What the small window showed keeps what it had (nothing paints over a
	// removed panel); the rows it gained are the ones to compare.
	const BRect gained(0, 40, kWidth, tall.Height());
	EXPECT_EQ(Words(*regrown, gained), Words(*expected, gained));
}

namespace {

// The headless display, with windows that record what each pass presents.
class PresentRecorder : public ForwardingDisplay {
public:
	explicit PresentRecorder(std::unique_ptr<kit::DisplayBackend> inner)
	    : ForwardingDisplay(std::move(inner)), fShared(std::make_shared<Shared>())
	{
	}
	std::unique_ptr<kit::DisplayWindow> CreateWindow(const kit::DisplayWindowSpec& spec) override
	{
		std::unique_ptr<kit::DisplayWindow> inner = Inner().CreateWindow(spec);
		if (!inner)
			return nullptr;
		return std::make_unique<Window>(std::move(inner), fShared);
	}
	// What was presented since the last call, in order.
	std::vector<BRect> Take()
	{
		std::lock_guard lock(fShared->lock);
		std::vector<BRect> taken;
		taken.swap(fShared->areas);
		return taken;
	}

private:
	struct Shared {
		std::mutex lock;
		std::vector<BRect> areas;
	};
	class Window : public ForwardingWindow {
	public:
		Window(std::unique_ptr<kit::DisplayWindow> inner, std::shared_ptr<Shared> shared)
		    : ForwardingWindow(std::move(inner)), fShared(std::move(shared))
		{
		}
		void Present(cairo_surface_t* surface, BPoint origin, BRect area) override
		{
			Inner().Present(surface, origin, area);
			std::lock_guard lock(fShared->lock);
			fShared->areas.push_back(area);
		}

	private:
		std::shared_ptr<Shared> fShared;
	};
	std::shared_ptr<Shared> fShared;
};

struct PresentCase {
	const char* name;
	std::vector<BRect> changed; // window pixels, edges included
	std::vector<BRect> presented;
};

void PrintTo(const PresentCase& c, std::ostream* os)
{
	*os << c.name;
}

class WindowCanvasPresentTest : public testing::TestWithParam<PresentCase> {
protected:
	void SetUp() override
	{
		auto recorder = std::make_unique<PresentRecorder>(kit::CreateHeadlessBackend());
		fRecorder = recorder.get();
		kit::SetDisplay(std::move(recorder));
	}
	void TearDown() override { kit::SetDisplay(nullptr); }
	PresentRecorder* fRecorder = nullptr;
};

// A piece of a few pixels goes to the display with a piece beside it, as
// one rectangle; pieces whose rectangle would hold many pixels that
// neither holds go alone.
TEST_P(WindowCanvasPresentTest, FewPixelsApartPiecesGoTogether)
{
	const PresentCase& c = GetParam();
	TestWindow window(BRect(100, 100, 399, 299));
	auto* view = window.Add(new FunctionView(window->Bounds(), nullptr));
	view->SetViewColor(make_color(40, 120, 200));
	ASSERT_TRUE(window.Pixels());
	fRecorder->Take();
	window->Lock();
	for (const BRect& rect : c.changed)
		view->Invalidate(rect);
	window->Unlock();
	ASSERT_TRUE(window.Pixels());
	std::vector<BRect> presented = fRecorder->Take();
	ASSERT_EQ(presented.size(), c.presented.size());
	for (size_t i = 0; i < presented.size(); i++)
		EXPECT_EQ(presented[i], c.presented[i]) << "piece " << i;
}

INSTANTIATE_TEST_SUITE_P(
        Pieces, WindowCanvasPresentTest,
        testing::Values(
                // A new panel and the frame's corner pixel below its right edge.
                PresentCase{"CornerBelowAPanel",
                            {BRect(2, 21, 200, 69), BRect(199, 70, 200, 70)},
                            {BRect(2, 21, 200, 70)}},
                // Two short edge pieces in the same rows, a frame apart: their
                // rectangle holds a row of the frame's inside.
                PresentCase{"EdgePiecesOfOneRow",
                            {BRect(0, 95, 1, 97), BRect(200, 95, 201, 97)},
                            {BRect(0, 95, 201, 97)}},
                PresentCase{"PanelsFarApart",
                            {BRect(2, 21, 200, 69), BRect(2, 150, 200, 189)},
                            {BRect(2, 21, 200, 69), BRect(2, 150, 200, 189)}},
                // The frame's edges beside a panel that was copied: together
                // they would send the panel again.
                PresentCase{"EdgesBesideACopiedPanel",
                            {BRect(0, 95, 1, 144), BRect(200, 95, 201, 144)},
                            {BRect(0, 95, 1, 144), BRect(200, 95, 201, 144)}}),
        [](const testing::TestParamInfo<PresentCase>& info) { return info.param.name; });

} // namespace
