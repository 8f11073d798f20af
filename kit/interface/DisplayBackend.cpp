// Choosing the process's display, and reading a window's pixels.
#include "DisplayBackend.h"

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Window.h"
#include "WindowCanvas.h"

namespace kit {

namespace {

std::mutex sDisplayLock;
// Guarded by sDisplayLock. Never deleted at exit: windows that outlive
// static destruction still reach their backend.
DisplayBackend* sDisplay = nullptr;

std::unique_ptr<DisplayBackend> TryX11(bool forced)
{
#ifdef KIT_HAVE_X11_BACKEND
	(void)forced;
	status_t error = B_OK;
	std::unique_ptr<DisplayBackend> backend = CreateX11Backend(&error);
	if (!backend) {
		const char* display = getenv("DISPLAY");
		fprintf(stderr, "kit: cannot use the X display \"%s\" (%s); using the headless display\n",
		        display ? display : "", status_text(error));
	}
	return backend;
#else
	if (forced)
		fprintf(stderr, "kit: KIT_BACKEND=x11, but this build has no x11 display; "
		                "using the headless display\n");
	return nullptr;
#endif
}

std::unique_ptr<DisplayBackend> Choose()
{
	const char* forced = getenv("KIT_BACKEND");
	if (forced && *forced) {
		if (strcmp(forced, "headless") == 0)
			return CreateHeadlessBackend();
		if (strcmp(forced, "x11") == 0) {
			if (auto backend = TryX11(true))
				return backend;
			return CreateHeadlessBackend();
		}
		fprintf(stderr, "kit: KIT_BACKEND=\"%s\" is neither x11 nor headless; ignored\n", forced);
	}
	const char* display = getenv("DISPLAY");
	if (display && *display) {
		if (auto backend = TryX11(false))
			return backend;
	}
	return CreateHeadlessBackend();
}

} // namespace

DisplayBackend& Display()
{
	std::lock_guard lock(sDisplayLock);
	if (!sDisplay)
		sDisplay = Choose().release();
	return *sDisplay;
}

void SetDisplay(std::unique_ptr<DisplayBackend> backend)
{
	std::lock_guard lock(sDisplayLock);
	delete sDisplay;
	sDisplay = backend.release();
}

BBitmap* CopyWindowPixels(BWindow* window, BRect* area)
{
	if (!window || !window->Lock())
		return nullptr;
	WindowCanvas* canvas = window->Canvas_();
	canvas->Update();
	cairo_surface_t* surface = canvas->Surface();
	BRect visible = canvas->VisibleArea();
	BBitmap* copy = nullptr;
	if (surface && visible.IsValid()) {
		cairo_surface_flush(surface);
		int width = cairo_image_surface_get_width(surface);
		int height = cairo_image_surface_get_height(surface);
		int stride = cairo_image_surface_get_stride(surface);
		const uint8* data = cairo_image_surface_get_data(surface);
		copy = new BBitmap(BRect(0, 0, width - 1, height - 1), B_RGBA32);
		if (copy->IsValid()) {
			uint8* bits = static_cast<uint8*>(copy->Bits());
			for (int y = 0; y < height; y++) {
				const uint8* from = data + static_cast<int64>(y) * stride;
				uint8* to = bits + static_cast<int64>(y) * copy->BytesPerRow();
				memcpy(to, from, static_cast<size_t>(width) * 4);
				for (int x = 0; x < width; x++)
					to[x * 4 + 3] = 255;
			}
		}
		if (area)
			*area = visible;
	}
	window->Unlock();
	return copy;
}

} // namespace kit
