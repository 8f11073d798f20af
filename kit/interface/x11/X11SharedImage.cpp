#include "X11SharedImage.h"

#include <cairo.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "XcbReply.h"

namespace kit {

namespace {

// Rows at most this wide are copied pixel by pixel.
constexpr int32 kNarrowPixels = 8;

// Copies `pixels` (at most kNarrowPixels) 32-bit pixels without a call.
inline void CopyNarrow(uint8_t* to, const uint8_t* from, int32 pixels)
{
	for (int32 i = 0; i < pixels; i++) {
		uint32_t pixel;
		__builtin_memcpy(&pixel, from + i * 4, 4);
		__builtin_memcpy(to + i * 4, &pixel, 4);
	}
}

} // namespace

X11SharedImage::X11SharedImage(X11Connection& connection) : fConnection(connection)
{
}

X11SharedImage::~X11SharedImage()
{
	Release();
	if (fGc != XCB_NONE)
		xcb_free_gc(fConnection.Connection(), fGc);
}

bool X11SharedImage::Usable()
{
	if (fState != 0)
		return fState > 0;
	fState = -1;
	if (getenv("KIT_X11_NO_SHM"))
		return false;
	xcb_connection_t* c = fConnection.Connection();
	// The kit's pixels are Cairo's RGB24: 32-bit words, x R G B from the
	// top byte down, in the machine's order; X must take them as they are.
	const xcb_setup_t* setup = xcb_get_setup(c);
	int bitsPerPixel = 0;
	for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem;
	     xcb_format_next(&formats)) {
		if (formats.data->depth == fConnection.Screen()->root_depth)
			bitsPerPixel = formats.data->bits_per_pixel;
	}
	const xcb_visualtype_t* visual = fConnection.Visual();
	const uint16_t one = 1;
	const bool littleEndian = *reinterpret_cast<const uint8_t*>(&one) == 1;
	if (bitsPerPixel != 32 || fConnection.Screen()->root_depth != 24 ||
	    setup->image_byte_order !=
	            (littleEndian ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST) ||
	    visual->red_mask != 0xff0000 || visual->green_mask != 0xff00 ||
	    visual->blue_mask != 0xff)
		return false;
	const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_shm_id);
	if (!extension || !extension->present)
		return false;
	XcbReply<xcb_shm_query_version_reply_t> version(
	        xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
	if (!version)
		return false;
	fGc = xcb_generate_id(c);
	const uint32 noExposures = 0;
	xcb_create_gc(c, fGc, fConnection.Root(), XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
	fState = 1;
	return true;
}

bool X11SharedImage::Reserve(int32 width, int32 height)
{
	if (fMemory && width == fWidth && height <= fRows)
		return true;
	Release();
	// Room for as many rows as the screen has: a growing window keeps its
	// segment; only pages that are written become resident.
	const int32 rows = std::max(height, fConnection.RootHeight());
	const size_t bytes = static_cast<size_t>(width) * rows * 4;
	const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
	if (id < 0)
		return false;
	void* memory = shmat(id, nullptr, 0);
	xcb_connection_t* c = fConnection.Connection();
	bool attached = false;
	if (memory != reinterpret_cast<void*>(-1)) {
		fSegment = xcb_generate_id(c);
		xcb_void_cookie_t cookie = xcb_shm_attach_checked(c, fSegment, id, 0);
		xcb_generic_error_t* error = xcb_request_check(c, cookie);
		attached = error == nullptr;
		free(error);
	}
	// Marked for removal now: it goes when both sides have detached, even
	// should this process end without cleaning up.
	shmctl(id, IPC_RMID, nullptr);
	if (!attached) {
		if (memory != reinterpret_cast<void*>(-1))
			shmdt(memory);
		fSegment = XCB_NONE;
		return false;
	}
	fMemory = static_cast<uint8_t*>(memory);
	fWidth = width;
	fRows = rows;
	fWrittenRows = 0;
	return true;
}

void X11SharedImage::Release()
{
	if (!fMemory)
		return;
	xcb_connection_t* c = fConnection.Connection();
	xcb_shm_detach(c, fSegment);
	// X may still read from the segment for requests in flight.
	fConnection.RoundTrip();
	shmdt(fMemory);
	fMemory = nullptr;
	fSegment = XCB_NONE;
	fWidth = fRows = fWrittenRows = 0;
}

bool X11SharedImage::Prepare(int32 width, int32 height)
{
	if (!Usable() || width <= 0 || height <= 0)
		return false;
	if (width > 32767 || height > 32767 || !Reserve(width, height)) {
		fState = -1;
		return false;
	}
	// The rows no upload has written yet are made resident now (each page
	// of the segment is otherwise faulted in, zeroed, by the upload that
	// first writes it). They are zeros and stay zeros: X reads nothing from
	// them, so writing them races with no request in flight.
	const int32 rows = std::min(height, fRows);
	if (rows > fWrittenRows) {
		const size_t mirrorStride = static_cast<size_t>(fWidth) * 4;
		memset(fMemory + static_cast<size_t>(fWrittenRows) * mirrorStride, 0,
		       static_cast<size_t>(rows - fWrittenRows) * mirrorStride);
		fWrittenRows = rows;
	}
	return true;
}

bool X11SharedImage::Upload(xcb_drawable_t drawable, cairo_surface_t* surface, int32 x, int32 y,
                            int32 width, int32 height, int32 toX, int32 toY,
                            X11WindowRecord::Painted* put)
{
	if (!Usable())
		return false;
	const int32 surfaceWidth = cairo_image_surface_get_width(surface);
	const int32 surfaceHeight = cairo_image_surface_get_height(surface);
	// Only what lies on the surface and fits X's 16-bit coordinates.
	const int32 left = std::max<int32>(x, 0), top = std::max<int32>(y, 0);
	const int32 right = std::min<int32>(x + width, surfaceWidth);
	const int32 bottom = std::min<int32>(y + height, surfaceHeight);
	if (left >= right || top >= bottom)
		return true;
	if (surfaceWidth > 32767 || surfaceHeight > 32767 || !Reserve(surfaceWidth, surfaceHeight)) {
		fState = -1; // from now on through the connection
		return false;
	}
	const uint8_t* source = cairo_image_surface_get_data(surface);
	const size_t stride = cairo_image_surface_get_stride(surface);
	const size_t mirrorStride = static_cast<size_t>(fWidth) * 4;
	const size_t rowBytes = static_cast<size_t>(right - left) * 4;
	const uint8_t* from =
	        source + static_cast<size_t>(top) * stride + static_cast<size_t>(left) * 4;
	uint8_t* to = fMemory + static_cast<size_t>(top) * mirrorStride + static_cast<size_t>(left) * 4;
	if (rowBytes == stride && stride == mirrorStride) {
		// Whole rows of a surface without padding: one block.
		memcpy(to, from, rowBytes * (bottom - top));
	} else if (right - left <= kNarrowPixels) {
		// A few pixels a row (the edges beside panels that moved): a call
		// per row would cost more than its copy.
		for (int32 row = top; row < bottom; row++, from += stride, to += mirrorStride)
			CopyNarrow(to, from, right - left);
	} else {
		for (int32 row = top; row < bottom; row++, from += stride, to += mirrorStride)
			memcpy(to, from, rowBytes);
	}
	const int32 putX = toX + (left - x), putY = toY + (top - y);
	const xcb_void_cookie_t request = xcb_shm_put_image(
	        fConnection.Connection(), drawable, fGc, fWidth, fRows, left, top, right - left,
	        bottom - top, putX, putY, fConnection.Screen()->root_depth, XCB_IMAGE_FORMAT_Z_PIXMAP,
	        0, fSegment, 0);
	if (put)
		*put = X11WindowRecord::Painted{request.sequence, putX, putY, right - left, bottom - top};
	fUploaded += rowBytes * (bottom - top);
	fWrittenRows = std::max(fWrittenRows, bottom);
	return true;
}

} // namespace kit
