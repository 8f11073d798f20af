/*
 * Answers the kit's questions about the desktop, makes its windows and copies screen pixels, all
 * over one X connection shared with those windows. Questions about the monitor, work area and
 * panel first let the connection take in pending events, so that what the desktop cache holds is
 * not older than those events. The cache gets a callback that does the actual reading from X.
 * Workspace questions go straight to the connection.
 */
#include "X11Backend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Bitmap.h"
#include "X11Panel.h"
#include "X11Window.h"

namespace kit {

X11Backend::X11Backend(std::shared_ptr<X11Connection> connection)
    : fConnection(std::move(connection))
{
}

std::unique_ptr<DisplayWindow> X11Backend::CreateWindow(const DisplayWindowSpec& spec)
{
	auto window = std::make_unique<X11Window>(fConnection, spec);
	// A window that could not be set up is destroyed here, and the caller sees only NULL.
	if (!window->IsValid())
		return nullptr;
	return window;
}

BRect X11Backend::ScreenFrame()
{
	fConnection->SeeEventsIfPending();
	return fConnection->PrimaryMonitor();
}

BRect X11Backend::WorkArea()
{
	fConnection->SeeEventsIfPending();
	const BRect monitor = fConnection->PrimaryMonitor();
	return fConnection->DesktopCache().WorkArea([this, monitor] {
		// Edges are included: a root 1920 pixels wide ends at 1919.
		BRect root(0, 0, fConnection->RootWidth() - 1, fConnection->RootHeight() - 1);
		BRect workArea;
		// After a failed read the rectangle is reset to an invalid one, so nothing half read
		// reaches MonitorWorkArea.
		if (!ReadWorkArea(*fConnection, &workArea))
			workArea = BRect();
		return MonitorWorkArea(monitor, root, ReadDocks(*fConnection), workArea);
	});
}

int32 X11Backend::CurrentWorkspace()
{
	return fConnection->CurrentWorkspace();
}

int32 X11Backend::CountWorkspaces()
{
	return fConnection->CountWorkspaces();
}

status_t X11Backend::GetDeskbar(BRect* frame, deskbar_location* location)
{
	fConnection->SeeEventsIfPending();
	return KnownDeskbar(fConnection->PrimaryMonitor(), frame, location);
}

status_t X11Backend::GetScreenAndDeskbar(BRect* screen, BRect* frame, deskbar_location* location)
{
	fConnection->SeeEventsIfPending();
	*screen = fConnection->PrimaryMonitor();
	// The panel is looked up against the very monitor the caller gets, so the two answers fit
	// together.
	return KnownDeskbar(*screen, frame, location);
}

// Callers look for pending events first. A dock window wins; the work area is read only when no
// dock serves as the panel.
status_t X11Backend::KnownDeskbar(BRect monitor, BRect* frame, deskbar_location* location)
{
	return fConnection->DesktopCache().Deskbar(
	        frame, location, [this, monitor](BRect* found, deskbar_location* edge) {
		        if (ChoosePanel(monitor, ReadDocks(*fConnection), found, edge))
			        return B_OK;
		        BRect workArea;
		        if (ReadWorkArea(*fConnection, &workArea) &&
		            PanelFromWorkArea(monitor, workArea, found, edge))
			        return B_OK;
		        return B_ENTRY_NOT_FOUND;
	        });
}

BBitmap* X11Backend::CaptureScreen()
{
	return CaptureArea(ScreenFrame());
}

BBitmap* X11Backend::CaptureArea(BRect area)
{
	xcb_connection_t* c = fConnection->Connection();
	const xcb_setup_t* setup = xcb_get_setup(c);
	int bitsPerPixel = 0;
	for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem;
	     xcb_format_next(&formats)) {
		if (formats.data->depth == fConnection->Screen()->root_depth)
			bitsPerPixel = formats.data->bits_per_pixel;
	}
	xcb_visualtype_t* visual = fConnection->Visual();
	// With these masks and the low byte first, a pixel lies in memory as B, G, R, pad, which the
	// row copy below relies on.
	if (bitsPerPixel != 32 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST ||
	    visual->red_mask != 0xff0000 || visual->green_mask != 0xff00 || visual->blue_mask != 0xff)
		return nullptr;

	int32 width = area.IntegerWidth() + 1;
	int32 height = area.IntegerHeight() + 1;
	if (width <= 0 || height <= 0)
		return nullptr;
	xcb_get_image_reply_t* image =
	        xcb_get_image_reply(c,
	                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, fConnection->Root(),
	                                          static_cast<int16>(area.left),
	                                          static_cast<int16>(area.top), width, height, ~0u),
	                            nullptr);
	// X answers with an error, hence no reply, when the area reaches outside the root.
	if (!image)
		return nullptr;
	const uint8* data = xcb_get_image_data(image);
	size_t length = xcb_get_image_data_length(image);
	auto* bitmap = new BBitmap(BRect(0, 0, width - 1, height - 1), B_RGBA32);
	size_t sourceRow = static_cast<size_t>(width) * 4;
	// A reply shorter than height full rows would make the copy read past its end.
	if (!bitmap->IsValid() || length < sourceRow * height) {
		free(image);
		delete bitmap;
		return nullptr;
	}
	// X's 32-bit little-endian pixels are B, G, R, pad in memory, as the
	// kit's B_RGBA32 is B, G, R, A: copy and make opaque.
	auto* bits = static_cast<uint8*>(bitmap->Bits());
	for (int32 y = 0; y < height; y++) {
		// The bitmap's rows may be longer than width * 4 bytes, so each side steps by its own row
		// length.
		uint8* row = bits + static_cast<size_t>(y) * bitmap->BytesPerRow();
		memcpy(row, data + y * sourceRow, sourceRow);
		for (int32 x = 0; x < width; x++)
			row[x * 4 + 3] = 255;
	}
	// The pixel data lies inside the reply, so it is freed only after the copy.
	free(image);
	return bitmap;
}

std::unique_ptr<DisplayBackend> CreateX11Backend(status_t* error)
{
	std::string reason;
	std::shared_ptr<X11Connection> connection = X11Connection::Open(nullptr, &reason);
	if (!connection) {
		fprintf(stderr, "x11: %s\n", reason.c_str());
		if (error)
			*error = B_ERROR;
		return nullptr;
	}
	if (error)
		*error = B_OK;
	return std::make_unique<X11Backend>(std::move(connection));
}

} // namespace kit
