// The x11 display under a private Xvfb: what other X clients see of a
// notification window (unmanaged, on every workspace, never focused), the
// panel read from dock windows, clicks with their buttons, workspace
// switches, exposes, huge windows, and pixels equal to the headless
// display's.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "Alert.h"
#include "AppDefs.h"
#include "Bitmap.h"
#include "Deskbar.h"
#include "Font.h"
#include "Message.h"
#include "Messenger.h"
#include "View.h"
#include "X11Fixture.h"

namespace kit::test {
namespace {

// Values that the window's thread records and the test waits for.
template <typename T> class Recorder {
public:
	void Add(const T& value)
	{
		std::lock_guard lock(fMutex);
		fValues.push_back(value);
		fChanged.notify_all();
	}
	// The values once there are at least `count` (fewer at the limit).
	std::vector<T> WaitFor(size_t count)
	{
		std::unique_lock lock(fMutex);
		fChanged.wait_for(lock, std::chrono::seconds(20), [&] { return fValues.size() >= count; });
		return fValues;
	}

private:
	std::mutex fMutex;
	std::condition_variable fChanged;
	std::vector<T> fValues;
};

struct Click {
	int32 buttons;
	BPoint where;
};

// A view that paints a little of everything and records its clicks.
class ProbeView : public BView {
public:
	explicit ProbeView(BRect frame, Recorder<Click>* clicks = nullptr)
	    : BView(frame, "probe", B_FOLLOW_ALL, B_WILL_DRAW), fClicks(clicks)
	{
		SetViewColor(216, 216, 216);
	}

	void Draw(BRect) override
	{
		SetHighColor(200, 40, 40);
		FillRect(BRect(4, 4, 40, 30));
		SetHighColor(0, 0, 0);
		StrokeRect(Bounds());
		StrokeLine(BPoint(50, 5), BPoint(120, 5));
		SetHighColor(20, 20, 120);
		SetFont(be_plain_font);
		DrawString("Bellwether ÄÖ 漢字", BPoint(50, 30));
	}

	void MouseDown(BPoint where) override
	{
		int32 buttons = 0;
		Window()->CurrentMessage()->FindInt32("buttons", &buttons);
		if (fClicks)
			fClicks->Add({buttons, where});
	}

private:
	Recorder<Click>* fClicks;
};

struct Activation {
	int32 workspace;
	bool active;
};

class ProbeWindow : public BWindow {
public:
	ProbeWindow(BRect frame, const char* title, Recorder<Activation>* activations = nullptr)
	    : BWindow(frame, title, B_BORDERED_WINDOW, B_AVOID_FRONT | B_AVOID_FOCUS),
	      fActivations(activations)
	{
		SetWorkspaces(B_ALL_WORKSPACES);
	}
	void WorkspaceActivated(int32 workspace, bool active) override
	{
		if (fActivations)
			fActivations->Add({workspace, active});
	}

private:
	Recorder<Activation>* fActivations;
};

// A notification-like window at `frame`, with a probe view inset by 10.
ProbeWindow* ShowProbe(BRect frame, const char* title, Recorder<Click>* clicks = nullptr,
                       Recorder<Activation>* activations = nullptr)
{
	auto* window = new ProbeWindow(frame, title, activations);
	BRect inner = window->Bounds();
	inner.InsetBy(10, 10);
	window->AddChild(new ProbeView(inner, clicks));
	window->Show();
	return window;
}

bool Contains(const std::vector<uint32_t>& values, xcb_atom_t atom)
{
	return std::find(values.begin(), values.end(), atom) != values.end();
}

TEST_F(X11Test, NotificationWindowIsUnmanagedOnEveryWorkspaceAboveAndNeverFocused)
{
	Client().SetWorkspaces(4, 0);
	Recorder<Click> clicks;
	BWindow* window = ShowProbe(BRect(100, 100, 399, 159), "Probe", &clicks);
	xcb_window_t native = Native("Probe");
	ASSERT_NE(native, XCB_NONE);

	WindowGeometry geometry = Client().Geometry(native);
	EXPECT_EQ(geometry.x, 100);
	EXPECT_EQ(geometry.y, 100);
	EXPECT_EQ(geometry.width, 300);
	EXPECT_EQ(geometry.height, 60);
	EXPECT_TRUE(geometry.overrideRedirect);
	EXPECT_EQ(Client().InputHint(native), 0);
	EXPECT_EQ(Client().Cardinals(native, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL),
	          std::vector<uint32_t>{0xFFFFFFFFu});
	std::vector<uint32_t> type = Client().Cardinals(native, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM);
	EXPECT_TRUE(Contains(type, Client().Atom("_NET_WM_WINDOW_TYPE_NOTIFICATION")));
	std::vector<uint32_t> state = Client().Cardinals(native, "_NET_WM_STATE", XCB_ATOM_ATOM);
	for (const char* name : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY",
	                         "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
		EXPECT_TRUE(Contains(state, Client().Atom(name))) << name;

	// Another window has the focus; a click on ours leaves it there.
	xcb_window_t other = Client().MakePlainWindow(600, 400, 100, 100);
	xcb_set_input_focus(Client().Connection(), XCB_INPUT_FOCUS_POINTER_ROOT, other,
	                    XCB_CURRENT_TIME);
	Client().RoundTrip();
	Client().Click(150, 130, {1});
	ASSERT_EQ(clicks.WaitFor(1).size(), 1u);
	EXPECT_EQ(Client().InputFocus(), other);

	// A window that maps later lies above ours until the workspace switch
	// (or our next show or move) raises ours again; on every workspace it
	// stays mapped.
	Client().MakePlainWindow(90, 90, 50, 50);
	for (uint32_t workspace : {1u, 3u, 0u}) {
		Client().SetWorkspaces(4, workspace);
		EXPECT_TRUE(Client().Geometry(native).viewable) << "workspace " << workspace;
	}
	EXPECT_TRUE(WaitFor([&] {
		return Client().Pixels(110, 110, 1, 1) == std::vector<uint32_t>{0};
	})) << "the window is not above the later one (the probe view's black frame is not seen)";
	CloseWindow(window);
}

TEST_F(X11Test, PanelFollowsTheDockWindowsAndTheWorkArea)
{
	BDeskbar deskbar;
	// The display keeps the panel from X events; each change below is asked
	// about once its events are in.
	auto seen = [&] {
		Client().RoundTrip();
		Backend().Connection().SeeEvents();
	};
	// No panel: a point in the top right corner of the primary monitor.
	EXPECT_EQ(deskbar.Frame(), BRect(1279, 0, 1279, 0));
	EXPECT_EQ(deskbar.Location(), B_DESKBAR_RIGHT_TOP);

	xcb_window_t dock = Client().MakeDock(1120, 0, 160, 40, {0, 0, 40, 0});
	seen();
	EXPECT_EQ(deskbar.Frame(), BRect(1120, 0, 1279, 39));
	EXPECT_EQ(deskbar.Location(), B_DESKBAR_RIGHT_TOP);

	// A window placed as the notification window places itself there: left
	// of the panel, tops level, its right edge on the panel's left edge.
	BWindow* window = ShowProbe(BRect(0, 0, 299, 59), "Beside");
	BRect panel = deskbar.Frame();
	window->Lock();
	window->MoveTo(panel.left - window->Bounds().Width(), panel.top);
	window->Unlock();
	xcb_window_t native = Native("Beside");
	ASSERT_TRUE(Client().WaitUntil([&] { return Client().Geometry(native).x == 821; }));
	WindowGeometry geometry = Client().Geometry(native);
	EXPECT_EQ(geometry.x + geometry.width - 1, 1120);
	EXPECT_EQ(geometry.y, 0);

	// The panel moves to the bottom as a bar.
	Client().MoveWindow(dock, 0, 770, 1280, 30);
	uint32_t strut[12] = {0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0, 1279};
	xcb_change_property(Client().Connection(), XCB_PROP_MODE_REPLACE, dock,
	                    Client().Atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12, strut);
	seen();
	EXPECT_EQ(deskbar.Frame(), BRect(0, 770, 1279, 799));
	EXPECT_EQ(deskbar.Location(), B_DESKBAR_BOTTOM);

	// KIT_DESKBAR wins over the panel, as on the headless display.
	setenv("KIT_DESKBAR", "left-top:0,0,99,49", 1);
	EXPECT_EQ(deskbar.Frame(), BRect(0, 0, 99, 49));
	EXPECT_EQ(deskbar.Location(), B_DESKBAR_LEFT_TOP);
	unsetenv("KIT_DESKBAR");

	Client().DestroyWindow(dock);
	seen();
	EXPECT_EQ(deskbar.Location(), B_DESKBAR_RIGHT_TOP);
	EXPECT_EQ(deskbar.Frame(), BRect(1279, 0, 1279, 0));

	// A panel that is no window (drawn by the compositor) shows only in the
	// work area that the window manager publishes.
	uint32_t workArea[] = {0, 32, 1280, 768};
	xcb_change_property(Client().Connection(), XCB_PROP_MODE_REPLACE, Client().Root(),
	                    Client().Atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL, 32, 4, workArea);
	seen();
	EXPECT_EQ(deskbar.Frame(), BRect(0, 0, 1279, 31));
	EXPECT_EQ(deskbar.Location(), B_DESKBAR_TOP);
	CloseWindow(window);
}

struct ButtonCase {
	const char* name;
	std::vector<uint8_t> xButtons; // pressed in this order: 1 left, 2 middle, 3 right
	std::vector<int32> expected;   // "buttons" of each B_MOUSE_DOWN
};

void PrintTo(const ButtonCase& c, std::ostream* os)
{
	*os << c.name;
}

class X11ClickTest : public X11Test, public testing::WithParamInterface<ButtonCase> {};

TEST_P(X11ClickTest, MouseDownCarriesButtonsAsSumsAndViewCoordinates)
{
	const ButtonCase& c = GetParam();
	Recorder<Click> clicks;
	BWindow* window = ShowProbe(BRect(100, 100, 399, 159), "Click", &clicks);
	ASSERT_NE(Native("Click"), XCB_NONE);

	Client().Click(150, 130, c.xButtons);
	std::vector<Click> seen = clicks.WaitFor(c.expected.size());
	ASSERT_EQ(seen.size(), c.expected.size());
	for (size_t i = 0; i < seen.size(); i++) {
		EXPECT_EQ(seen[i].buttons, c.expected[i]) << "press " << i;
		// Screen (150, 130) is window (50, 30), the probe view's (40, 20).
		EXPECT_EQ(seen[i].where, BPoint(40, 20));
	}
	CloseWindow(window);
}

INSTANTIATE_TEST_SUITE_P(Buttons, X11ClickTest,
                         testing::Values(ButtonCase{"Primary", {1}, {1}},
                                         ButtonCase{"Secondary", {3}, {2}},
                                         ButtonCase{"Tertiary", {2}, {4}},
                                         ButtonCase{"SecondaryThenPrimary", {3, 1}, {2, 3}},
                                         ButtonCase{"PrimaryThenTertiary", {1, 2}, {1, 5}},
                                         ButtonCase{"AllThree", {1, 3, 2}, {1, 3, 7}}),
                         [](const testing::TestParamInfo<ButtonCase>& info) {
	                         return info.param.name;
                         });

TEST_F(X11Test, WorkspaceSwitchActivatesWindowsOnAllWorkspaces)
{
	Client().SetWorkspaces(4, 0);
	Recorder<Activation> activations;
	BWindow* window = ShowProbe(BRect(100, 100, 399, 159), "Switch", nullptr, &activations);
	ASSERT_NE(Native("Switch"), XCB_NONE);
	EXPECT_EQ(Backend().CountWorkspaces(), 4);

	Client().SetWorkspaces(4, 2);
	std::vector<Activation> seen = activations.WaitFor(2);
	ASSERT_EQ(seen.size(), 2u);
	EXPECT_EQ(seen[0].workspace, 0);
	EXPECT_FALSE(seen[0].active);
	EXPECT_EQ(seen[1].workspace, 2);
	EXPECT_TRUE(seen[1].active);
	EXPECT_EQ(Backend().CurrentWorkspace(), 2);
	CloseWindow(window);
}

// The window's pixels as the screen shows them, 0x00RRGGBB.
std::vector<uint32_t> FromBitmap(const BBitmap& bitmap)
{
	std::vector<uint32_t> pixels;
	BRect bounds = bitmap.Bounds();
	for (int32 y = 0; y <= bounds.IntegerHeight(); y++) {
		auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8*>(bitmap.Bits()) +
		                                              y * bitmap.BytesPerRow());
		for (int32 x = 0; x <= bounds.IntegerWidth(); x++)
			pixels.push_back(row[x] & 0x00ffffff);
	}
	return pixels;
}

// The two ways pixels reach X: MIT-SHM, and through the connection (as to a
// remote X server, where shared memory cannot be used).
enum class Upload { kSharedMemory, kConnection };

class Column;

class X11UploadTest : public X11Test, public testing::WithParamInterface<Upload> {
protected:
	// Waits until the screen shows `expected` where `column` lies.
	bool ScreenShows(const Column& column, const std::vector<uint32_t>& expected);

	void SetUp() override
	{
		if (GetParam() == Upload::kConnection)
			setenv("KIT_X11_NO_SHM", "1", 1);
		X11Test::SetUp();
	}
	void TearDown() override
	{
		X11Test::TearDown();
		unsetenv("KIT_X11_NO_SHM");
	}
};

TEST_P(X11UploadTest, ScreenShowsTheHeadlessRenderingAndExposesAreRedrawn)
{
	// The window on the headless display first, in this process (same fonts).
	SetDisplay(CreateHeadlessBackend());
	BWindow* offscreen = ShowProbe(BRect(200, 150, 499, 209), "Offscreen");
	std::unique_ptr<BBitmap> rendered(CopyWindowPixels(offscreen));
	ASSERT_TRUE(rendered);
	std::vector<uint32_t> headless = FromBitmap(*rendered);
	CloseWindow(offscreen);

	InstallX11();
	BWindow* window = ShowProbe(BRect(200, 150, 499, 209), "Shot");
	ASSERT_NE(Native("Shot"), XCB_NONE);
	ASSERT_EQ(headless.size(), 300u * 60u);
	EXPECT_TRUE(WaitFor([&] { return Client().Pixels(200, 150, 300, 60) == headless; }))
	        << "the x11 screen differs from the headless rendering";

	// Another window covers part of it and goes away: the exposed part is
	// presented again.
	xcb_window_t cover = Client().MakePlainWindow(250, 160, 100, 100);
	EXPECT_NE(Client().Pixels(200, 150, 300, 60), headless);
	Client().DestroyWindow(cover);
	EXPECT_TRUE(WaitFor([&] { return Client().Pixels(200, 150, 300, 60) == headless; }))
	        << "the exposed area was not redrawn";
	CloseWindow(window);
}

// Panels stacked newest on top in a frame that repaints itself on every
// resize, as the notification window does: each new panel moves the others
// down, which the display copies on its side.
class Column {
public:
	Column()
	{
		fWindow = new ProbeWindow(BRect(300, 100, 499, 120), "Column", nullptr);
		fFrame = new Frame(fWindow->Bounds());
		fWindow->AddChild(fFrame);
		fWindow->Show();
	}
	~Column() { CloseWindow(fWindow); }

	// Adds panel `n` on top (n < 0: removes the oldest), stacks them and
	// sizes the window; returns the window's pixels as they now are.
	std::vector<uint32_t> Step(int n) { return n < 0 ? Change(true, -1) : Change(false, n); }
	// Removes the oldest panel and adds panel `n` on top: the others move
	// down, and the window keeps its size.
	std::vector<uint32_t> Cycle(int n) { return Change(true, n); }
	// Removes the newest panel: the others move up, and the window
	// shrinks.
	std::vector<uint32_t> Pop() { return Change(false, -1, true); }
	// Where the window lies on the screen.
	static constexpr int kX = 300, kY = 100, kWidth = 200;
	int Height() const { return fHeight; }
	// Returns once the window has handled every message posted to it so
	// far (a scripting request, answered in turn).
	void Settle()
	{
		BMessage request(B_GET_PROPERTY), reply;
		request.AddSpecifier("Frame");
		BMessenger(fWindow).SendMessage(&request, &reply);
	}

private:
	std::vector<uint32_t> Change(bool removeOldest, int n, bool removeNewest = false)
	{
		fWindow->Lock();
		if (removeOldest || removeNewest) {
			BView* gone = removeOldest ? fPanels.back() : fPanels.front();
			fPanels.erase(removeOldest ? fPanels.end() - 1 : fPanels.begin());
			fFrame->RemoveChild(gone);
			delete gone;
		}
		if (n >= 0) {
			auto* panel = new ProbeView(BRect(0, 0, 195, 59));
			panel->SetResizingMode(B_FOLLOW_LEFT | B_FOLLOW_TOP);
			panel->SetViewColor(
			        make_color(static_cast<uint8>(30 * n), 180, static_cast<uint8>(250 - 30 * n)));
			fPanels.insert(fPanels.begin(), panel);
			fFrame->AddChild(panel);
		}
		float y = 2;
		for (BView* view : fPanels) {
			view->MoveTo(2, y);
			y += 60;
		}
		fWindow->ResizeTo(199, y + 1);
		fWindow->Unlock();
		std::unique_ptr<BBitmap> pixels(CopyWindowPixels(fWindow));
		if (!pixels)
			return {};
		fHeight = pixels->Bounds().IntegerHeight() + 1;
		return FromBitmap(*pixels);
	}

	class Frame : public BView {
	public:
		explicit Frame(BRect frame)
		    : BView(frame, "frame", B_FOLLOW_ALL, B_WILL_DRAW | B_FRAME_EVENTS)
		{
			SetViewColor(B_TRANSPARENT_COLOR);
		}
		void Draw(BRect update) override
		{
			SetHighColor(225, 225, 225);
			FillRect(update);
		}
		void FrameResized(float, float) override { Invalidate(); }
	};

	ProbeWindow* fWindow;
	Frame* fFrame;
	std::vector<BView*> fPanels;
	int fHeight = 0;
};

bool X11UploadTest::ScreenShows(const Column& column, const std::vector<uint32_t>& expected)
{
	return WaitFor([&] {
		return Client().Pixels(Column::kX, Column::kY, Column::kWidth, column.Height()) == expected;
	});
}

// The screen must still show exactly the window's pixels.
TEST_P(X11UploadTest, MovedPanelsShowOnTheScreenAsTheWindowDrawsThem)
{
	Column column;
	ASSERT_NE(Native("Column"), XCB_NONE);
	// Six panels, one at a time; then the window shrinks by three and
	// grows again by three (within the room its surface kept).
	const int steps[] = {0, 1, 2, 3, 4, 5, -1, -1, -1, 6, 7, 8};
	for (size_t step = 0; step < std::size(steps); step++) {
		const std::vector<uint32_t> expected = column.Step(steps[step]);
		ASSERT_FALSE(expected.empty());
		EXPECT_TRUE(ScreenShows(column, expected)) << "after step " << step;
	}
}

// Each new panel grows the window by its rows: the window grows first and
// the panels below are copied whole, into the rows gained too; only the
// new panel and the frame's edges are uploaded. X's exposure of the rows
// gained (the resize) is painted over by those copies and uploads, so that
// no second pass follows. Through MIT-SHM only: uploads through the
// connection leave no account of what they painted.
TEST_F(X11Test, PanelAddedToAShownColumnIsPresentedInOnePass)
{
	Column column;
	ASSERT_NE(Native("Column"), XCB_NONE);
	// A panel's pixels, and a new panel's pass with the frame's edges
	// beside and below it: less than two panels, where a moved panel sent
	// again in the rows gained would make it more.
	constexpr uint64_t kPanel = 196 * 60;
	for (int n = 0; n < 5; n++) {
		const uint64_t pixels = fPresents->Pixels();
		const std::vector<uint32_t> expected = column.Step(n);
		ASSERT_FALSE(expected.empty());
		if (n > 0) {
			EXPECT_LT(fPresents->Pixels() - pixels, 2 * kPanel)
			        << "the moved panels were presented again for panel " << n;
		}
		// The pass is on the server (the counting window waited for it);
		// what X reported since reaches the window and is handled.
		const uint64_t passes = fPresents->Now();
		fConnection->SeeEvents();
		column.Settle();
		EXPECT_EQ(fPresents->Now(), passes) << "a second pass after panel " << n;
		EXPECT_TRUE(WaitFor([&] {
			return Client().Pixels(Column::kX, Column::kY, Column::kWidth, column.Height()) ==
			       expected;
		})) << "after panel "
		    << n;
	}
}

// The newest panel goes: the window shrinks and the panels below are
// copied up on X's side, from rows the window still has when the copies
// are made; only the frame's last rows are uploaded.
TEST_F(X11Test, PanelsBelowARemovedOneAreCopiedUp)
{
	Column column;
	ASSERT_NE(Native("Column"), XCB_NONE);
	std::vector<uint32_t> expected;
	for (int n = 0; n < 4; n++)
		expected = column.Step(n);
	constexpr uint64_t kPanel = 196 * 60;
	for (int left = 3; left > 0; left--) {
		// What X reported of the step before is handled first.
		fConnection->SeeEvents();
		column.Settle();
		const uint64_t pixels = fPresents->Pixels();
		expected = column.Pop();
		ASSERT_FALSE(expected.empty());
		EXPECT_LT(fPresents->Pixels() - pixels, kPanel / 4)
		        << "panels drawn again with " << left << " left";
		EXPECT_TRUE(WaitFor([&] {
			return Client().Pixels(Column::kX, Column::kY, Column::kWidth, column.Height()) ==
			       expected;
		})) << "with "
		    << left << " left";
	}
}

// Panels copied while another window covers part of the column (the
// window keeps its size, so it is not raised above the cover): what the
// copies could not take from under the cover is drawn again, and once the
// cover goes the screen shows the window's pixels; copies made while the
// window was wholly visible before and after are right too.
TEST_P(X11UploadTest, PanelsMovedUnderACoverShowOnceItGoes)
{
	Column column;
	ASSERT_NE(Native("Column"), XCB_NONE);
	std::vector<uint32_t> expected;
	for (int n = 0; n < 3; n++)
		expected = column.Step(n);
	EXPECT_TRUE(ScreenShows(column, expected)) << "before the cover";
	// The cover lies over the second panel, whose pixels the next steps
	// copy down.
	const xcb_window_t cover = Client().MakePlainWindow(320, 170, 60, 40);
	for (int n = 3; n < 6; n++)
		expected = column.Cycle(n);
	Client().DestroyWindow(cover);
	EXPECT_TRUE(ScreenShows(column, expected)) << "after the cover went";
	for (int n = 6; n < 9; n++)
		expected = column.Cycle(n);
	EXPECT_TRUE(ScreenShows(column, expected)) << "after the cover, wholly visible";
}

// A column that grows while another window covers part of it: X raises
// the window with its new frame, which loses what the cover hid, so the
// copies go before the new frame, as for a window that shrinks; once the
// cover goes, and after more panels in the open, the screen shows the
// window's pixels.
TEST_P(X11UploadTest, ColumnGrownUnderACoverShowsItsPixels)
{
	Column column;
	ASSERT_NE(Native("Column"), XCB_NONE);
	std::vector<uint32_t> expected;
	for (int n = 0; n < 2; n++)
		expected = column.Step(n);
	EXPECT_TRUE(ScreenShows(column, expected)) << "before the cover";
	const xcb_window_t cover = Client().MakePlainWindow(320, 110, 60, 100);
	expected = column.Step(2);
	EXPECT_TRUE(ScreenShows(column, expected)) << "grown under the cover";
	expected = column.Step(3);
	EXPECT_TRUE(ScreenShows(column, expected)) << "grown again, raised above the cover";
	Client().DestroyWindow(cover);
	EXPECT_TRUE(ScreenShows(column, expected)) << "after the cover went";
	for (int n = 4; n < 6; n++)
		expected = column.Step(n);
	EXPECT_TRUE(ScreenShows(column, expected)) << "grown in the open";
}

INSTANTIATE_TEST_SUITE_P(Uploads, X11UploadTest,
                         testing::Values(Upload::kSharedMemory, Upload::kConnection),
                         [](const testing::TestParamInfo<Upload>& info) {
	                         return info.param == Upload::kSharedMemory ? "SharedMemory"
	                                                                    : "Connection";
                         });

// A window shown and hidden again before its first frame (as the
// notification window starts its thread) never appears: X maps a window
// together with its first pixels.
TEST_F(X11Test, WindowShownAndHiddenBeforeItsFirstFrameIsNeverMapped)
{
	// A client of its own that sees every map on the screen, in order.
	xcb_connection_t* watcher = xcb_connect(fServer->Display().c_str(), nullptr);
	ASSERT_FALSE(xcb_connection_has_error(watcher));
	xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(watcher)).data->root;
	const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
	free(xcb_request_check(watcher, xcb_change_window_attributes_checked(
	                                        watcher, root, XCB_CW_EVENT_MASK, &mask)));

	auto* hidden = new ProbeWindow(BRect(100, 100, 299, 159), "Hidden");
	hidden->AddChild(new ProbeView(hidden->Bounds()));
	hidden->Lock();
	hidden->Show();
	hidden->Hide();
	hidden->Unlock();
	// Shown after it through the same connection: once this one is mapped,
	// any map of the hidden window would have been seen before.
	BWindow* marker = ShowProbe(BRect(400, 100, 599, 159), "Marker");
	const xcb_window_t markerWindow = Native("Marker");
	ASSERT_NE(markerWindow, XCB_NONE);
	const xcb_window_t hiddenWindow = Client().FindWindow("Hidden");
	ASSERT_NE(hiddenWindow, XCB_NONE);

	std::vector<xcb_window_t> mapped;
	while (std::find(mapped.begin(), mapped.end(), markerWindow) == mapped.end()) {
		xcb_generic_event_t* event = xcb_wait_for_event(watcher);
		ASSERT_NE(event, nullptr);
		if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY)
			mapped.push_back(reinterpret_cast<xcb_map_notify_event_t*>(event)->window);
		free(event);
	}
	EXPECT_EQ(std::count(mapped.begin(), mapped.end(), hiddenWindow), 0);
	EXPECT_FALSE(Client().Geometry(hiddenWindow).viewable);

	// Shown for good, it is mapped with its pixels.
	hidden->Show();
	EXPECT_NE(Native("Hidden"), XCB_NONE);
	xcb_disconnect(watcher);
	CloseWindow(hidden);
	CloseWindow(marker);
}

TEST_F(X11Test, WindowFarTallerThanTheScreenCoversOnlyItsVisiblePart)
{
	BWindow* window = ShowProbe(BRect(100, 10, 399, 10 + 100000), "Tall");
	xcb_window_t native = Native("Tall");
	ASSERT_NE(native, XCB_NONE);
	WindowGeometry geometry = Client().Geometry(native);
	EXPECT_EQ(geometry.y, 10);
	EXPECT_EQ(geometry.height, 790);
	EXPECT_EQ(geometry.width, 300);
	// Its top is drawn: the probe view's red block at window (14..50, 14..40).
	EXPECT_TRUE(WaitFor([&] {
		return Client().Pixels(100 + 20, 10 + 20, 1, 1) == std::vector<uint32_t>{0xc82828};
	}));

	// Moved up so that only its last 300 rows are on the screen: the X
	// window covers those, and a click there is in window coordinates.
	window->Lock();
	window->MoveTo(100, 299 - 100000);
	window->Unlock();
	ASSERT_TRUE(Client().WaitUntil([&] { return Client().Geometry(native).height == 300; }));
	EXPECT_EQ(Client().Geometry(native).y, 0);

	// Entirely below the screen: unmapped, though the kit still shows it.
	window->Lock();
	window->MoveTo(100, 900);
	window->Unlock();
	ASSERT_TRUE(Client().WaitUntil([&] { return !Client().Geometry(native).viewable; }));
	window->Lock();
	EXPECT_FALSE(window->IsHidden());
	window->MoveTo(100, 700);
	window->Unlock();
	ASSERT_TRUE(Client().WaitUntil([&] { return Client().Geometry(native).viewable; }));
	EXPECT_EQ(Client().Geometry(native).height, 100);
	CloseWindow(window);
}

enum class AlertAnswer { kClickFirst, kClickLast, kReturnKey, kCloseRequest };

struct AlertCase {
	const char* name;
	AlertAnswer answer;
	int32 expected; // what Go() returns
};

void PrintTo(const AlertCase& c, std::ostream* os)
{
	*os << c.name;
}

class X11AlertTest : public X11Test, public testing::WithParamInterface<AlertCase> {};

TEST_P(X11AlertTest, AlertIsASmallModalWindowAndGoWaitsForTheAnswer)
{
	const AlertCase& c = GetParam();
	// Go() blocks its thread; the test answers as a user would.
	auto results = std::make_shared<Recorder<int32>>();
	std::thread([results] {
		auto* alert =
		        new BAlert("Bellwether", "The settings file could not be read.", "Cancel", "OK");
		results->Add(alert->Go());
	}).detach();

	xcb_window_t native = Native("Bellwether");
	ASSERT_NE(native, XCB_NONE);
	WindowGeometry geometry = Client().Geometry(native);
	EXPECT_FALSE(geometry.overrideRedirect); // a window manager frames and focuses it
	EXPECT_EQ(Client().InputHint(native), 1);
	EXPECT_TRUE(Contains(Client().Cardinals(native, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM),
	                     Client().Atom("_NET_WM_WINDOW_TYPE_DIALOG")));
	EXPECT_TRUE(Contains(Client().Cardinals(native, "_NET_WM_STATE", XCB_ATOM_ATOM),
	                     Client().Atom("_NET_WM_STATE_MODAL")));
	EXPECT_LT(geometry.width, 640);
	EXPECT_LT(geometry.height, 400);
	// Its pixels are there before anyone answers.
	ASSERT_TRUE(WaitFor([&] {
		std::vector<uint32_t> corner = Client().Pixels(geometry.x + 2, geometry.y + 2, 1, 1);
		return !corner.empty() && corner[0] != 0;
	}));

	// The buttons stand at the bottom right, the last one rightmost; each
	// is at least 75 pixels wide, 10 in from the edges.
	int buttonY = geometry.y + geometry.height - 10 - 12;
	int right = geometry.x + geometry.width - 10;
	switch (c.answer) {
		case AlertAnswer::kClickFirst:
			Client().Click(right - 75 - 10 - 5, buttonY, {1});
			break;
		case AlertAnswer::kClickLast:
			Client().Click(right - 5, buttonY, {1});
			break;
		case AlertAnswer::kReturnKey:
			// Without a window manager the keyboard follows the pointer.
			Client().Click(geometry.x + 5, geometry.y + 5, {});
			Client().PressKey(0xff0d);
			break;
		case AlertAnswer::kCloseRequest:
			Client().RequestClose(native);
			break;
	}
	std::vector<int32> seen = results->WaitFor(1);
	ASSERT_EQ(seen.size(), 1u);
	EXPECT_EQ(seen[0], c.expected);
	EXPECT_TRUE(Client().WaitUntil([&] { return Client().FindWindow("Bellwether") == XCB_NONE; }))
	        << "the alert's window outlived Go()";
}

INSTANTIATE_TEST_SUITE_P(
        Answers, X11AlertTest,
        testing::Values(AlertCase{"ClickFirstButton", AlertAnswer::kClickFirst, 0},
                        AlertCase{"ClickLastButton", AlertAnswer::kClickLast, 1},
                        AlertCase{"ReturnKeyChoosesTheLast", AlertAnswer::kReturnKey, 1},
                        AlertCase{"CloseRequestChoosesTheLast", AlertAnswer::kCloseRequest, 1}),
        [](const testing::TestParamInfo<AlertCase>& info) { return info.param.name; });

} // namespace
} // namespace kit::test
