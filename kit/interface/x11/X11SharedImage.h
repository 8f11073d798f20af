// X11SharedImage: puts a window's pixels on the X server through MIT-SHM.
// It keeps a shared memory segment that mirrors the kit's surface (same
// width, row for row); an upload copies the changed rectangle into the
// mirror and asks X to take it from there, so the pixels never travel
// through the X connection. Rows are only ever overwritten with the same
// place's newer pixels, so X reading a row while the next upload writes it
// shows at worst the newer pixels a moment early, never another place's.
//
// Where shared memory cannot be used (a remote X server, no MIT-SHM, a
// refused segment, a root visual that is not 32-bit xRGB), Upload returns
// false and the caller sends the pixels as before.
//
// Ownership: one per X11Window. Threads: the thread that holds the kit
// window's lock (like X11Window).
#pragma once

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdint>

#include "X11Connection.h"

typedef struct _cairo_surface cairo_surface_t;

namespace kit {

class X11SharedImage {
public:
	explicit X11SharedImage(X11Connection& connection);
	~X11SharedImage();
	X11SharedImage(const X11SharedImage&) = delete;
	X11SharedImage& operator=(const X11SharedImage&) = delete;

	// Puts the surface rectangle (x, y, width, height: surface pixels) at
	// (toX, toY) of `drawable`. False when shared memory is not usable.
	// `put`, when given, gets the request and the rectangle of `drawable`
	// it painted; its width stays 0 when nothing lay on the surface.
	bool Upload(xcb_drawable_t drawable, cairo_surface_t* surface, int32 x, int32 y, int32 width,
	            int32 height, int32 toX, int32 toY, X11WindowRecord::Painted* put = nullptr);

	// Makes what uploads from a surface `width` pixels wide and up to
	// `height` rows high need (the extension's answer, the segment, the
	// graphics context, the segment's pages for the first `height` rows)
	// now rather than on the first upload. False when shared memory is not
	// usable.
	bool Prepare(int32 width, int32 height);

	// Bytes of pixels handed over since the start (for benchmarks).
	uint64_t UploadedBytes() const { return fUploaded; }

private:
	bool Usable();
	bool Reserve(int32 width, int32 height);
	void Release();

	X11Connection& fConnection;
	int fState = 0; // 0 not tried, 1 usable, -1 not usable
	xcb_gcontext_t fGc = XCB_NONE;
	xcb_shm_seg_t fSegment = XCB_NONE;
	uint8_t* fMemory = nullptr;
	int32 fWidth = 0; // pixels per row of the mirror
	int32 fRows = 0;  // rows it has room for
	// Rows below this one have been written (by an upload, or as zeros by
	// Prepare): their pages are resident.
	int32 fWrittenRows = 0;
	uint64_t fUploaded = 0;
};

} // namespace kit
