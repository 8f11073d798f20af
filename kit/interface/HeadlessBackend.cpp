// The headless display: windows rendered into memory on a virtual screen.
//
// KIT_SCREEN=WxH sets the screen (default 1280x800, each side 1 to 16384).
// The desktop panel is a virtual one, 160 x 60 pixels in the top right
// corner (BDeskbar's KIT_DESKBAR overrides it). With KIT_SNAPSHOT=FILE.png
// the whole screen (desktop colour, the panel as a grey block, every shown
// window at its place, the last shown on top) is written to FILE.png after
// changes (an update pass of a window, a window shown, hidden or moved): at
// once after a quiet spell, then at most once per 50 ms while changes go on,
// and always with the last state (SnapshotWriter). Alerts go to
// standard error; Go() gets 0 at once.
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "DisplayBackend.h"
#include "InterfaceDefs.h"
#include "SnapshotWriter.h"
#include "WindowCanvas.h"

namespace kit {

namespace {

// The test's frame observer (SetHeadlessFrameObserver).
std::mutex sObserverLock;
std::function<void(const BBitmap&)> sObserver;

// An RGB24 surface as an opaque B_RGBA32 bitmap.
BBitmap* BitmapOf(cairo_surface_t* surface)
{
	int width = cairo_image_surface_get_width(surface);
	int height = cairo_image_surface_get_height(surface);
	int stride = cairo_image_surface_get_stride(surface);
	const uint8* data = cairo_image_surface_get_data(surface);
	auto* bitmap = new BBitmap(BRect(0, 0, width - 1, height - 1), B_RGBA32);
	if (bitmap->IsValid()) {
		for (int y = 0; y < height; y++) {
			uint8* to = static_cast<uint8*>(bitmap->Bits()) + int64(y) * bitmap->BytesPerRow();
			memcpy(to, data + int64(y) * stride, size_t(width) * 4);
			for (int x = 0; x < width; x++)
				to[x * 4 + 3] = 255;
		}
	}
	return bitmap;
}

class HeadlessScreen;

class HeadlessWindow : public DisplayWindow {
public:
	HeadlessWindow(std::shared_ptr<HeadlessScreen> screen, const DisplayWindowSpec& spec)
	    : fScreen(std::move(screen)), fFrame(spec.frame)
	{
	}
	~HeadlessWindow() override;

	void Show() override;
	void Hide() override;
	void SetFrame(BRect frame) override;
	void SetTitle(const char*) override {}
	void SetWorkspaces(uint32) override {}
	void Present(cairo_surface_t* surface, BPoint origin, BRect area) override;
	void Flush() override;

	// With the screen's lock held.
	void PaintOnto(cairo_t* cr) const;
	bool fShown = false;
	uint64 fRaise = 0; // stacking order: higher is on top

private:
	// The screen lives as long as its last window, even when the display
	// that made it has been replaced.
	std::shared_ptr<HeadlessScreen> fScreen;
	BRect fFrame;
	cairo_surface_t* fPixels = nullptr; // the window's visible part
	BPoint fOrigin;                     // window coordinates of fPixels' (0, 0)
	bool fPresented = false;
};

// The virtual screen: its windows, their pixels and the snapshot.
class HeadlessScreen : public std::enable_shared_from_this<HeadlessScreen> {
public:
	HeadlessScreen()
	{
		int width = 1280, height = 800;
		if (const char* value = getenv("KIT_SCREEN")) {
			int w = 0, h = 0;
			char extra;
			if (sscanf(value, "%dx%d%c", &w, &h, &extra) == 2 && w >= 1 && h >= 1 && w <= 16384 &&
			    h <= 16384) {
				width = w;
				height = h;
			} else {
				fprintf(stderr, "KIT_SCREEN=\"%s\" is not WIDTHxHEIGHT; using 1280x800\n", value);
			}
		}
		fScreen.Set(0, 0, width - 1, height - 1);
		if (const char* snapshot = getenv("KIT_SNAPSHOT"); snapshot && *snapshot)
			fSnapshot = snapshot;
	}

	std::unique_ptr<DisplayWindow> CreateWindow(const DisplayWindowSpec& spec)
	{
		auto window = std::make_unique<HeadlessWindow>(shared_from_this(), spec);
		std::lock_guard lock(fLock);
		fWindows.push_back(window.get());
		return window;
	}

	~HeadlessScreen()
	{
		// Once the writer is locked it handles no write and will handle no
		// more: it quits (and deletes itself) before the screen goes.
		if (fWriter && fWriter->Lock())
			fWriter->Quit();
	}

	BRect ScreenFrame() const { return fScreen; }

	status_t GetDeskbar(BRect* frame, deskbar_location* location) const
	{
		*frame = DefaultDeskbarFrame(B_DESKBAR_RIGHT_TOP, fScreen);
		*location = B_DESKBAR_RIGHT_TOP;
		return B_OK;
	}

	BBitmap* CaptureScreen()
	{
		std::lock_guard lock(fLock);
		cairo_surface_t* screen = Compose();
		if (!screen)
			return nullptr;
		BBitmap* bitmap = BitmapOf(screen);
		cairo_surface_destroy(screen);
		return bitmap;
	}

	// With fLock held.
	void Changed()
	{
		{
			std::lock_guard observerLock(sObserverLock);
			if (sObserver) {
				if (cairo_surface_t* screen = Compose()) {
					std::unique_ptr<BBitmap> frame(BitmapOf(screen));
					cairo_surface_destroy(screen);
					sObserver(*frame);
				}
			}
		}
		if (fSnapshot.empty())
			return;
		if (!fWriter) {
			fWriter = new SnapshotWriter(fSnapshot, fLock, [this] { return Compose(); });
			fWriter->Run();
		}
		fWriter->Changed();
	}

	// Writes the owed snapshot now (screen lock not held).
	void WriteSnapshotNow()
	{
		SnapshotWriter* writer;
		{
			std::lock_guard lock(fLock);
			writer = fWriter;
		}
		if (writer)
			writer->WriteNow();
	}

	void Forget(HeadlessWindow* window)
	{
		fWindows.erase(std::remove(fWindows.begin(), fWindows.end(), window), fWindows.end());
	}

	uint64 NextRaise() { return ++fRaiseCounter; }

	std::mutex fLock; // guards everything below and every window's pixels

private:
	cairo_surface_t* Compose()
	{
		int width = static_cast<int>(fScreen.Width()) + 1;
		int height = static_cast<int>(fScreen.Height()) + 1;
		cairo_surface_t* screen = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
		if (cairo_surface_status(screen) != CAIRO_STATUS_SUCCESS) {
			cairo_surface_destroy(screen);
			return nullptr;
		}
		cairo_t* cr = cairo_create(screen);
		rgb_color desktop = ui_color(B_DESKTOP_COLOR);
		cairo_set_source_rgb(cr, desktop.red / 255.0, desktop.green / 255.0, desktop.blue / 255.0);
		cairo_paint(cr);
		BRect panel;
		deskbar_location location;
		if (!DeskbarFromEnvironment(fScreen, &panel, &location))
			GetDeskbar(&panel, &location);
		rgb_color grey = ui_color(B_PANEL_BACKGROUND_COLOR);
		cairo_set_source_rgb(cr, grey.red / 255.0, grey.green / 255.0, grey.blue / 255.0);
		cairo_rectangle(cr, PixelOf(panel.left), PixelOf(panel.top),
		                PixelOf(panel.right) - PixelOf(panel.left) + 1,
		                PixelOf(panel.bottom) - PixelOf(panel.top) + 1);
		cairo_fill(cr);
		std::vector<HeadlessWindow*> shown;
		for (HeadlessWindow* window : fWindows) {
			if (window->fShown)
				shown.push_back(window);
		}
		std::sort(shown.begin(), shown.end(),
		          [](HeadlessWindow* a, HeadlessWindow* b) { return a->fRaise < b->fRaise; });
		for (HeadlessWindow* window : shown)
			window->PaintOnto(cr);
		cairo_destroy(cr);
		cairo_surface_flush(screen);
		return screen;
	}

	BRect fScreen;
	std::string fSnapshot;
	SnapshotWriter* fWriter = nullptr; // made at the first change with a snapshot file; quit by ~HeadlessScreen
	std::vector<HeadlessWindow*> fWindows;
	uint64 fRaiseCounter = 0;
};

class HeadlessBackend : public DisplayBackend {
public:
	const char* Name() const override { return "headless"; }
	std::unique_ptr<DisplayWindow> CreateWindow(const DisplayWindowSpec& spec) override
	{
		return fScreen->CreateWindow(spec);
	}
	BRect ScreenFrame() override { return fScreen->ScreenFrame(); }
	status_t GetDeskbar(BRect* frame, deskbar_location* location) override
	{
		return fScreen->GetDeskbar(frame, location);
	}
	BBitmap* CaptureScreen() override { return fScreen->CaptureScreen(); }

	int32 RunAlert(const AlertSpec& alert) override
	{
		std::string buttons;
		for (const BString& button : alert.buttons) {
			buttons += buttons.empty() ? " [" : "] [";
			buttons += button.String();
		}
		if (!buttons.empty())
			buttons += "]";
		fprintf(stderr, "%s: %s%s\n", alert.title.String(), alert.text.String(), buttons.c_str());
		fflush(stderr);
		return 0;
	}

	void WriteSnapshotNow() { fScreen->WriteSnapshotNow(); }

private:
	std::shared_ptr<HeadlessScreen> fScreen = std::make_shared<HeadlessScreen>();
};

HeadlessWindow::~HeadlessWindow()
{
	std::lock_guard lock(fScreen->fLock);
	fScreen->Forget(this);
	if (fPixels)
		cairo_surface_destroy(fPixels);
	if (fShown)
		fScreen->Changed();
}

void HeadlessWindow::Show()
{
	std::lock_guard lock(fScreen->fLock);
	fShown = true;
	fRaise = fScreen->NextRaise();
	if (fPresented)
		fScreen->Changed();
}

void HeadlessWindow::Hide()
{
	std::lock_guard lock(fScreen->fLock);
	fShown = false;
	fScreen->Changed();
}

void HeadlessWindow::SetFrame(BRect frame)
{
	// Nothing is published here: the kit moves a shown window within an update pass and
	// ends the pass with Flush, which shows the new place and its pixels
	// together.
	std::lock_guard lock(fScreen->fLock);
	fFrame = frame;
}

void HeadlessWindow::Present(cairo_surface_t* surface, BPoint origin, BRect area)
{
	std::lock_guard lock(fScreen->fLock);
	int width = cairo_image_surface_get_width(surface);
	int height = cairo_image_surface_get_height(surface);
	if (!fPixels || cairo_image_surface_get_width(fPixels) != width ||
	    cairo_image_surface_get_height(fPixels) != height || origin != fOrigin) {
		if (fPixels)
			cairo_surface_destroy(fPixels);
		fPixels = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
		fOrigin = origin;
		// A new size: take everything, not only the changed area.
		area.Set(origin.x, origin.y, origin.x + width - 1, origin.y + height - 1);
	}
	cairo_t* cr = cairo_create(fPixels);
	cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
	cairo_set_source_surface(cr, surface, 0, 0);
	cairo_rectangle(cr, area.left - origin.x, area.top - origin.y, area.Width() + 1,
	                area.Height() + 1);
	cairo_fill(cr);
	cairo_destroy(cr);
	fPresented = true;
}

void HeadlessWindow::Flush()
{
	std::lock_guard lock(fScreen->fLock);
	if (fShown)
		fScreen->Changed();
}

void HeadlessWindow::PaintOnto(cairo_t* cr) const
{
	if (!fPixels)
		return;
	cairo_save(cr);
	cairo_set_source_surface(cr, fPixels, PixelOf(fFrame.left) + fOrigin.x,
	                         PixelOf(fFrame.top) + fOrigin.y);
	cairo_paint(cr);
	cairo_restore(cr);
}

} // namespace

void SetHeadlessFrameObserver(std::function<void(const BBitmap&)> observer)
{
	std::lock_guard lock(sObserverLock);
	sObserver = std::move(observer);
}

void WriteHeadlessSnapshotNow()
{
	if (auto* headless = dynamic_cast<HeadlessBackend*>(&Display()))
		headless->WriteSnapshotNow();
}

std::unique_ptr<DisplayBackend> CreateHeadlessBackend()
{
	return std::make_unique<HeadlessBackend>();
}

} // namespace kit
