// The headless display: windows rendered into memory on a virtual screen.
//
// KIT_SCREEN=WxH sets the screen (default 1280x800, each side 1 to 16384).
// The desktop panel is a virtual one, 160 x 60 pixels in the top right
// corner (BDeskbar's KIT_DESKBAR overrides it). With KIT_SNAPSHOT=FILE.png
// the whole screen (desktop colour, the panel as a grey block, every shown
// window at its place, the last shown on top) is written to FILE.png after
// each change: after each update pass of a window, and when a window is
// shown, hidden or moved. The file is written beside its final name and
// renamed over it, so a reader never sees half a picture. Alerts go to
// standard error; Go() gets 0 at once.
#include <cairo.h>
#include <png.h>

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
#include "WindowCanvas.h"

namespace kit {

namespace {

// Writes an RGB24 surface as an 8-bit RGB PNG. The fastest compression: a
// snapshot is written after every change of the screen, and its readers are
// tests and people looking at it, not archives.
bool WritePng(cairo_surface_t* surface, const char* path)
{
	FILE* file = fopen(path, "wb");
	if (!file)
		return false;
	png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
	png_infop info = png ? png_create_info_struct(png) : nullptr;
	int width = cairo_image_surface_get_width(surface);
	int height = cairo_image_surface_get_height(surface);
	int stride = cairo_image_surface_get_stride(surface);
	const uint8* data = cairo_image_surface_get_data(surface);
	std::vector<uint8> row(static_cast<size_t>(width) * 3);
	bool ok = false;
	if (png && info && setjmp(png_jmpbuf(png)) == 0) {
		png_init_io(png, file);
		png_set_compression_level(png, 1);
		png_set_filter(png, 0, PNG_FILTER_SUB);
		png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
		             PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
		png_write_info(png, info);
		for (int y = 0; y < height; y++) {
			const uint8* from = data + static_cast<int64>(y) * stride;
			for (int x = 0; x < width; x++) {
				row[x * 3 + 0] = from[x * 4 + 2];
				row[x * 3 + 1] = from[x * 4 + 1];
				row[x * 3 + 2] = from[x * 4 + 0];
			}
			png_write_row(png, row.data());
		}
		png_write_end(png, nullptr);
		ok = true;
	}
	png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
	if (fclose(file) != 0)
		ok = false;
	return ok;
}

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
		cairo_surface_t* screen = Compose();
		if (!screen)
			return;
		std::string temporary = fSnapshot + ".tmp-" + std::to_string(getpid());
		if (WritePng(screen, temporary.c_str())) {
			if (rename(temporary.c_str(), fSnapshot.c_str()) != 0) {
				perror(fSnapshot.c_str());
				unlink(temporary.c_str());
			}
		} else {
			fprintf(stderr, "kit: cannot write the snapshot %s\n", temporary.c_str());
			unlink(temporary.c_str());
		}
		cairo_surface_destroy(screen);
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
	std::lock_guard lock(fScreen->fLock);
	fFrame = frame;
	if (fShown && fPresented)
		fScreen->Changed();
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

std::unique_ptr<DisplayBackend> CreateHeadlessBackend()
{
	return std::make_unique<HeadlessBackend>();
}

} // namespace kit
