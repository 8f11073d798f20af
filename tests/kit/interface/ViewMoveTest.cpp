// Moves and resizes of views in a window that runs off the bottom of the
// screen, as the notification window does with thousands of notices: a view
// that is out of sight before and after a move keeps its new frame and gets
// its hook, and the window draws nothing for it; a view that comes into
// sight or leaves it is drawn or painted over as always. In every case the
// window's pixels equal a drawing of every view from scratch.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "InterfaceTestSupport.h"
#include "WindowCanvas.h"

using namespace kit::test;

namespace {

constexpr float kPanelHeight = 19; // bounds height: 20 pixel rows
constexpr float kWidth = 99;

// A panel with its own colour that counts its moves and resizes.
class Panel : public FunctionView {
public:
	explicit Panel(int number, uint32 flags = 0)
	    : FunctionView(BRect(0, 0, kWidth - 4, kPanelHeight),
	                   [](BView* view, BRect) {
		                   view->SetHighColor(0, 0, 0);
		                   view->StrokeRect(view->Bounds());
	                   },
	                   B_WILL_DRAW | B_FRAME_EVENTS | flags)
	{
		SetViewColor(make_color(static_cast<uint8>(40 + 50 * number), 200,
		                        static_cast<uint8>(250 - 40 * number)));
	}
	void FrameMoved(BPoint where) override
	{
		fMoves++;
		fMovedTo = where;
	}
	void FrameResized(float, float) override { fResizes++; }
	int fMoves = 0;
	BPoint fMovedTo;
	int fResizes = 0;
};

uint32 Word(const BBitmap& bitmap, int32 x, int32 y)
{
	auto* row = reinterpret_cast<const uint32*>(static_cast<const uint8*>(bitmap.Bits()) +
	                                            y * bitmap.BytesPerRow());
	return row[x] | 0xff000000u;
}

std::vector<uint32> Words(const BBitmap& bitmap)
{
	std::vector<uint32> words;
	for (int32 y = 0; y <= bitmap.Bounds().bottom; y++)
		for (int32 x = 0; x <= bitmap.Bounds().right; x++)
			words.push_back(Word(bitmap, x, y));
	return words;
}

// A window whose top 40 rows are on the screen, holding a frame view that
// draws itself and panels in a column far below the screen's bottom edge.
class TallWindow : public testing::Test {
protected:
	void SetUp() override
	{
		const BRect screen = kit::Display().ScreenFrame();
		fWindow = std::make_unique<TestWindow>(
		        BRect(100, screen.bottom - 39, 100 + kWidth, screen.bottom + 960));
		fFrame = fWindow->Add(new FunctionView((*fWindow)->Bounds(), [](BView* view, BRect update) {
			view->SetHighColor(230, 230, 230);
			view->FillRect(update);
		}));
		Locked([&] {
			for (int n = 0; n < 4; n++) {
				fPanels.push_back(new Panel(n));
				fFrame->AddChild(fPanels.back());
				fPanels.back()->MoveTo(2, 2 + n * (kPanelHeight + 1));
			}
		});
		fWindow->Pixels();
	}

	template <class Change> void Locked(Change change)
	{
		(*fWindow)->Lock();
		change();
		(*fWindow)->Unlock();
	}
	// Makes `change` with the window locked and tells whether it left an
	// update pending, before the window's thread can run the pass.
	template <class Change> bool NeedsUpdateAfter(Change change)
	{
		(*fWindow)->Lock();
		change();
		bool needs = (*fWindow)->Canvas_()->NeedsUpdate();
		(*fWindow)->Unlock();
		return needs;
	}
	void ExpectSameAsFreshDrawing(const char* step)
	{
		std::unique_ptr<BBitmap> now = fWindow->Pixels();
		ASSERT_TRUE(now);
		Locked([&] { fFrame->Invalidate(); });
		std::unique_ptr<BBitmap> fresh = fWindow->Pixels();
		EXPECT_EQ(Words(*now), Words(*fresh)) << step;
	}

	std::unique_ptr<TestWindow> fWindow;
	FunctionView* fFrame = nullptr;
	std::vector<Panel*> fPanels;
};

TEST_F(TallWindow, AMoveOutOfSightKeepsTheFrameAndTheHookAndDrawsNothing)
{
	Panel* panel = fPanels[3]; // rows 62 to 81: below the 40 on the screen
	const int framesDrawn = fFrame->fDraws;
	const int moves = panel->fMoves;
	const bool needs = NeedsUpdateAfter([&] {
		panel->MoveTo(2, 500);
		panel->MoveTo(2, 700.5f);
	});
	EXPECT_EQ(panel->Frame(), BRect(2, 700.5f, kWidth - 2, 700.5f + kPanelHeight));
	EXPECT_EQ(panel->fMoves, moves + 2);
	EXPECT_EQ(panel->fMovedTo, BPoint(2, 700.5f));
	EXPECT_EQ(panel->fResizes, 0);
	EXPECT_FALSE(needs);
	fWindow->Pixels();
	EXPECT_EQ(fFrame->fDraws, framesDrawn);
	EXPECT_EQ(panel->fDraws, 0);
}

TEST_F(TallWindow, AMoveIntoSightDrawsTheViewThere)
{
	Panel* panel = fPanels[3];
	EXPECT_TRUE(NeedsUpdateAfter([&] { panel->MoveTo(2, 10); }));
	std::unique_ptr<BBitmap> pixels = fWindow->Pixels();
	ASSERT_TRUE(pixels);
	EXPECT_PIXEL(pixels, 10, 15, panel->ViewColor());
	ExpectSameAsFreshDrawing("moved into sight");
}

TEST_F(TallWindow, AMoveOutOfSightLeavesItsOldPlaceToTheParent)
{
	Panel* panel = fPanels[0]; // rows 2 to 21
	EXPECT_TRUE(NeedsUpdateAfter([&] { panel->MoveTo(2, 600); }));
	std::unique_ptr<BBitmap> pixels = fWindow->Pixels();
	ASSERT_TRUE(pixels);
	EXPECT_PIXEL(pixels, 10, 10, make_color(230, 230, 230));
	ExpectSameAsFreshDrawing("moved out of sight");
}

TEST_F(TallWindow, AViewThatReachesTheScreensEdgeIsDrawn)
{
	// The panel's top row lands on the screen's last row: it shows.
	Panel* panel = fPanels[3];
	EXPECT_TRUE(NeedsUpdateAfter([&] { panel->MoveTo(2, 39); }));
	std::unique_ptr<BBitmap> pixels = fWindow->Pixels();
	ASSERT_TRUE(pixels);
	EXPECT_PIXEL(pixels, 10, 39, kBlack); // the panel's top edge line
	ExpectSameAsFreshDrawing("moved to the edge");
}

TEST_F(TallWindow, AResizeToTheSameSizeRunsNoHook)
{
	Panel* panel = fPanels[1];
	Locked([&] {
		panel->ResizeTo(kWidth - 4, kPanelHeight);
		panel->ResizeBy(0, 0);
	});
	EXPECT_EQ(panel->fResizes, 0);
	EXPECT_EQ(panel->fMoves, 1); // the one move of SetUp
	Locked([&] { panel->ResizeTo(kWidth - 4, kPanelHeight + 5); });
	EXPECT_EQ(panel->fResizes, 1);
	EXPECT_EQ(panel->Bounds(), BRect(0, 0, kWidth - 4, kPanelHeight + 5));
	ExpectSameAsFreshDrawing("resized");
}

// A view resized in place draws again only the rows it gained (and the
// edge row before them), unless it asks for a full update on resize; its
// pixels equal a fresh drawing either way.
class ResizeInPlace : public TallWindow, public testing::WithParamInterface<uint32> {};

TEST_P(ResizeInPlace, DrawsWhatTheViewAsks)
{
	const uint32 flags = GetParam();
	Panel* panel = nullptr;
	Locked([&] {
		fPanels[0]->RemoveSelf();
		delete fPanels[0];
		fPanels[0] = panel = new Panel(0, flags);
		fFrame->AddChild(panel);
		panel->MoveTo(2, 2);
	});
	fWindow->Pixels();
	const int framesDrawn = fFrame->fDraws;
	Locked([&] { panel->ResizeBy(0, 5); });
	fWindow->Pixels();
	if (flags & B_FULL_UPDATE_ON_RESIZE) {
		EXPECT_EQ(panel->fLastUpdate.top, 0);
	} else {
		EXPECT_GE(panel->fLastUpdate.top, kPanelHeight - 2);
		EXPECT_LE(panel->fLastUpdate.top, kPanelHeight);
		// The parent draws at most the pixel of margin around the strip.
		if (fFrame->fDraws > framesDrawn) {
			EXPECT_GE(fFrame->fLastUpdate.top, 2 + kPanelHeight - 1);
		}
	}
	ExpectSameAsFreshDrawing("taller");
	Locked([&] { panel->ResizeBy(0, -8); });
	ExpectSameAsFreshDrawing("shorter");
	Locked([&] { panel->ResizeBy(-10, 0); });
	ExpectSameAsFreshDrawing("narrower");
}

INSTANTIATE_TEST_SUITE_P(Flags, ResizeInPlace, testing::Values(0u, uint32(B_FULL_UPDATE_ON_RESIZE)));

// A move marks the view's old and new places for drawing and nothing
// between them: a parent that paints another colour since the last pass
// shows it where the view was, and its old colour in a gap the view
// jumped over. A move by less than the view's size leaves no gap.
struct MoveCase {
	const char* name;
	BPoint to; // the panel starts at (10, 10), 20 x 10 pixels
	BPoint uncovered;
	BPoint between; // (-1, -1): no gap
};

class MoveMarks : public testing::TestWithParam<MoveCase> {};

TEST_P(MoveMarks, TheOldPlaceAndTheNewOnly)
{
	const MoveCase& c = GetParam();
	const rgb_color before = make_color(230, 230, 230), after = make_color(90, 90, 90);
	rgb_color paint = before;
	TestWindow window(BRect(100, 100, 199, 199));
	auto* frame =
	        window.Add(new FunctionView(BRect(0, 0, 99, 99), [&paint](BView* view, BRect update) {
		        view->SetHighColor(paint);
		        view->FillRect(update);
	        }));
	auto* panel = new FunctionView(BRect(0, 0, 19, 9), nullptr);
	panel->SetViewColor(kBlue);
	window->Lock();
	frame->AddChild(panel);
	panel->MoveTo(10, 10);
	window->Unlock();
	window.Pixels();

	window->Lock();
	paint = after;
	panel->MoveTo(c.to);
	window->Unlock();
	std::unique_ptr<BBitmap> pixels = window.Pixels();
	ASSERT_TRUE(pixels);
	EXPECT_PIXEL(pixels, c.to.x + 5, c.to.y + 5, kBlue);
	EXPECT_PIXEL(pixels, c.uncovered.x, c.uncovered.y, after);
	if (c.between.x >= 0)
		EXPECT_PIXEL(pixels, c.between.x, c.between.y, before);
}

INSTANTIATE_TEST_SUITE_P(
        Moves, MoveMarks,
        testing::Values(MoveCase{"DownByItsHeight", BPoint(10, 20), BPoint(15, 15), BPoint(-1, -1)},
                        MoveCase{"DownByLess", BPoint(10, 14.5f), BPoint(15, 11), BPoint(-1, -1)},
                        MoveCase{"FarDown", BPoint(10, 60), BPoint(15, 15), BPoint(15, 40)},
                        MoveCase{"RightByItsWidth", BPoint(30, 10), BPoint(15, 15), BPoint(-1, -1)},
                        MoveCase{"FarRight", BPoint(70, 10), BPoint(15, 15), BPoint(50, 15)}),
        [](const testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

} // namespace
