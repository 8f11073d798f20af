// Choosing the process's display, and reading a window's pixels.
#include "DisplayBackend.h"

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "Window.h"
#include "WindowCanvas.h"

namespace kit {

namespace {

// Display() holds this while Choose() runs, so a factory's wanted or create must not call
// Display(), SetDisplay() or RegisterDisplayBackend(): the mutex is not recursive.
std::mutex sDisplayLock;
// Guarded by sDisplayLock. Never deleted at exit: windows that outlive
// static destruction still reach their backend.
DisplayBackend* sDisplay = nullptr;
// Guarded by sDisplayLock, in the order of registration.
std::vector<DisplayBackendFactory>& Factories()
{
	// Built at first use, so a registration made during another file's static initialisation finds
	// the list ready.
	static std::vector<DisplayBackendFactory> factories;
	return factories;
}

// The result points into the vector and holds only under the lock, since a later registration may
// move or overwrite the entry.
const DisplayBackendFactory* FindFactory(const char* name)
{
	for (const DisplayBackendFactory& factory : Factories()) {
		if (strcmp(factory.name, name) == 0)
			return &factory;
	}
	return nullptr;
}

std::unique_ptr<DisplayBackend> TryCreate(const DisplayBackendFactory& factory)
{
	status_t error = B_OK;
	std::unique_ptr<DisplayBackend> backend = factory.create(&error);
	if (!backend) {
		fprintf(stderr, "kit: cannot use the %s display (%s); using the headless display\n",
		        factory.name, status_text(error));
	}
	return backend;
}

std::unique_ptr<DisplayBackend> Choose()
{
	const char* forced = getenv("KIT_BACKEND");
	if (forced && *forced) {
		if (strcmp(forced, "headless") == 0)
			return CreateHeadlessBackend();
		if (const DisplayBackendFactory* factory = FindFactory(forced)) {
			// A display asked for by name that fails goes straight to headless; the other
			// factories are not tried.
			if (auto backend = TryCreate(*factory))
				return backend;
			return CreateHeadlessBackend();
		}
		fprintf(stderr, "kit: KIT_BACKEND=\"%s\" names no display this program has; "
		                "using the headless display\n", forced);
		return CreateHeadlessBackend();
	}
	for (const DisplayBackendFactory& factory : Factories()) {
		// A factory without a wanted function is skipped here, but KIT_BACKEND can still name it.
		if (!factory.wanted || !factory.wanted())
			continue;
		if (auto backend = TryCreate(factory))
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

void RegisterDisplayBackend(const DisplayBackendFactory& factory)
{
	std::lock_guard lock(sDisplayLock);
	for (DisplayBackendFactory& known : Factories()) {
		// Replacing in place keeps the entry's turn in the automatic choice. Only the name's
		// pointer is stored, so the string must outlive the list.
		if (strcmp(known.name, factory.name) == 0) {
			known = factory;
			return;
		}
	}
	Factories().push_back(factory);
}

void SetDisplay(std::unique_ptr<DisplayBackend> backend)
{
	std::lock_guard lock(sDisplayLock);
	// References that Display() handed out earlier dangle from here on.
	delete sDisplay;
	sDisplay = backend.release();
}

// The caller owns the returned bitmap, which can be an invalid one if its size or memory was
// refused; area is left untouched when nothing is visible.
BBitmap* CopyWindowPixels(BWindow* window, BRect* area)
{
	if (!window || !window->Lock())
		return nullptr;
	WindowCanvas* canvas = window->Canvas_();
	// Drawing comes first, so that the surface and visible area read below include the pending
	// updates.
	canvas->Update();
	cairo_surface_t* surface = canvas->Surface();
	BRect visible = canvas->VisibleArea();
	BBitmap* copy = nullptr;
	if (surface && visible.IsValid()) {
		// Cairo requires a flush before its pixel memory is read directly.
		cairo_surface_flush(surface);
		int width = cairo_image_surface_get_width(surface);
		int height = cairo_image_surface_get_height(surface);
		int stride = cairo_image_surface_get_stride(surface);
		const uint8* data = cairo_image_surface_get_data(surface);
		copy = new BBitmap(BRect(0, 0, width - 1, height - 1), B_RGBA32);
		if (copy->IsValid()) {
			uint8* bits = static_cast<uint8*>(copy->Bits());
			for (int y = 0; y < height; y++) {
				// Rows are copied singly because the surface's stride and the bitmap's row length
				// may differ; int64 keeps the offset from overflowing int.
				const uint8* from = data + static_cast<int64>(y) * stride;
				uint8* to = bits + static_cast<int64>(y) * copy->BytesPerRow();
				memcpy(to, from, static_cast<size_t>(width) * 4);
				// Cairo leaves the fourth byte of an RGB24 pixel undefined, so it is set to opaque
				// for B_RGBA32.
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
