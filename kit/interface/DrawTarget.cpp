#include "DrawTarget.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "FontFace.h"

namespace kit {

namespace {

// Sets `width` pixels from `span` to `pixel`: a few one by one, then
// copies of what is already set, doubling (memcpy moves wide words; a
// plain loop here stores one pixel per instruction).
void FillSpan(uint32* span, size_t width, uint32 pixel)
{
	size_t done = std::min<size_t>(width, 8);
	for (size_t i = 0; i < done; i++)
		span[i] = pixel;
	while (done < width) {
		const size_t more = std::min(done, width - done);
		memcpy(span + done, span, more * 4);
		done += more;
	}
}

// Sets `rows` rows of `width` pixels from `first` (rows `stride` bytes
// apart) to `pixel`. Rows after the first are copies of it. The narrow ones
// (a column of panels has two-pixel edges beside it, as tall as the window)
// are stored as whole words.
void FillRows(unsigned char* first, int stride, size_t width, int64 rows, uint32 pixel)
{
	FillSpan(reinterpret_cast<uint32*>(first), width, pixel);
	unsigned char* row = first;
	if (width == 1) {
		for (int64 n = 1; n < rows; n++) {
			row += stride;
			memcpy(row, &pixel, 4);
		}
	} else if (width == 2) {
		const uint64 two = (uint64(pixel) << 32) | pixel;
		for (int64 n = 1; n < rows; n++) {
			row += stride;
			memcpy(row, &two, 8);
		}
	} else {
		for (int64 n = 1; n < rows; n++) {
			row += stride;
			memcpy(row, first, width * 4);
		}
	}
}

// What direct writes changed of a surface, to be told to Cairo once.
struct Written {
	bool any = false;
	int64 left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
};

// Calls write(left, top, right, bottom) for each piece of `region` within
// the window pixels [left, right] x [top, bottom], walking the region's
// rectangles from the top (they come in rows: those below end the walk).
// The surface is flushed before the first write, and `written` grows by
// each piece.
template <typename Write>
void ForEachPiece(const cairo_region_t* region, cairo_surface_t* surface, int64 left, int64 top,
                  int64 right, int64 bottom, Written* written, Write write)
{
	const int pieces = cairo_region_num_rectangles(region);
	for (int p = 0; p < pieces; p++) {
		cairo_rectangle_int_t r;
		cairo_region_get_rectangle(region, p, &r);
		if (r.y > bottom)
			break;
		const int64 l = std::max<int64>(left, r.x), t = std::max<int64>(top, r.y);
		const int64 rr = std::min<int64>(right, int64(r.x) + r.width - 1);
		const int64 b = std::min<int64>(bottom, int64(r.y) + r.height - 1);
		if (rr < l || b < t)
			continue;
		if (!written->any) {
			cairo_surface_flush(surface);
			written->any = true;
		}
		write(l, t, rr, b);
		written->left = std::min(written->left, l);
		written->top = std::min(written->top, t);
		written->right = std::max(written->right, rr);
		written->bottom = std::max(written->bottom, b);
	}
}

// `value` within what 32 bits hold, with room.
int32 HeldIn(int64 value)
{
	return int32(std::clamp<int64>(value, -2000000000, 2000000000));
}

// Tells Cairo which of the surface's pixels (whose first is window pixel
// surfaceX, surfaceY) were written directly.
void MarkWritten(cairo_surface_t* surface, const Written& written, int64 surfaceX, int64 surfaceY)
{
	if (written.any)
		cairo_surface_mark_dirty_rectangle(
		        surface, int(written.left - surfaceX), int(written.top - surfaceY),
		        int(written.right - written.left + 1), int(written.bottom - written.top + 1));
}

} // namespace

DrawTarget::DrawTarget(cairo_t* cr, cairo_surface_t* surface, const cairo_region_t* region,
                       int32 originX, int32 originY, int32 surfaceX, int32 surfaceY, DrawPath path)
    : fContext(cr), fSurface(surface), fRegion(region), fOriginX(originX), fOriginY(originY),
      fSurfaceX(surfaceX), fSurfaceY(surfaceY), fPath(path)
{
	cairo_rectangle_int_t extents;
	cairo_region_get_extents(region, &extents);
	fExtentsLeft = extents.x;
	fExtentsTop = extents.y;
	fExtentsRight = extents.x + extents.width - 1;
	fExtentsBottom = extents.y + extents.height - 1;
	if (surface && cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE &&
	    cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24) {
		fData = cairo_image_surface_get_data(surface);
		fStride = cairo_image_surface_get_stride(surface);
		fWidth = cairo_image_surface_get_width(surface);
		fHeight = cairo_image_surface_get_height(surface);
	}
}

cairo_t* DrawTarget::Context()
{
	if (fClipped)
		return fContext;
	fClipped = true;
	// The context draws in view coordinates (a translation from window
	// pixels): the region's rectangles are moved there.
	cairo_new_path(fContext);
	const int count = cairo_region_num_rectangles(fRegion);
	for (int i = 0; i < count; i++) {
		cairo_rectangle_int_t r;
		cairo_region_get_rectangle(fRegion, i, &r);
		cairo_rectangle(fContext, double(r.x) - fOriginX, double(r.y) - fOriginY, r.width,
		                r.height);
	}
	cairo_clip(fContext);
	return fContext;
}

bool DrawTarget::MayTouch(const Pixels& pixels) const
{
	return fPath != DrawPath::kShortcuts || Touches(pixels);
}

bool DrawTarget::Touches(const Pixels& pixels) const
{
	// In window pixels, with 64-bit sums: view coordinates reach a billion.
	const int64 left = int64(pixels.left) + fOriginX, right = int64(pixels.right) + fOriginX;
	const int64 top = int64(pixels.top) + fOriginY, bottom = int64(pixels.bottom) + fOriginY;
	if (right < left || bottom < top || right < fExtentsLeft || left > fExtentsRight ||
	    bottom < fExtentsTop || top > fExtentsBottom)
		return false;
	const int64 l = std::max<int64>(left, fExtentsLeft), t = std::max<int64>(top, fExtentsTop);
	const int64 r = std::min<int64>(right, fExtentsRight),
	            b = std::min<int64>(bottom, fExtentsBottom);
	cairo_rectangle_int_t box = {int(l), int(t), int(r - l + 1), int(b - t + 1)};
	return cairo_region_contains_rectangle(fRegion, &box) != CAIRO_REGION_OVERLAP_OUT;
}

bool DrawTarget::Holds(const Pixels& pixels) const
{
	const int64 left = int64(pixels.left) + fOriginX, right = int64(pixels.right) + fOriginX;
	const int64 top = int64(pixels.top) + fOriginY, bottom = int64(pixels.bottom) + fOriginY;
	if (right < left || bottom < top || left < fExtentsLeft || right > fExtentsRight ||
	    top < fExtentsTop || bottom > fExtentsBottom)
		return false;
	if (fData && (left < fSurfaceX || top < fSurfaceY || right >= int64(fSurfaceX) + fWidth ||
	              bottom >= int64(fSurfaceY) + fHeight))
		return false;
	cairo_rectangle_int_t box = {int(left), int(top), int(right - left + 1), int(bottom - top + 1)};
	return cairo_region_contains_rectangle(fRegion, &box) == CAIRO_REGION_OVERLAP_IN;
}

void DrawTarget::FillOpaque(const Pixels* rects, int count, rgb_color color)
{
	if (!CanFillDirectly())
		return;
	// What Cairo writes for an opaque source on an RGB24 surface: the
	// colour with the unused top byte set.
	const uint32 pixel = 0xff000000u | (uint32(color.red) << 16) | (uint32(color.green) << 8) |
	                     uint32(color.blue);
	// Window pixels that both the region and the surface hold.
	const int64 surfaceLeft = std::max<int64>(fExtentsLeft, fSurfaceX);
	const int64 surfaceTop = std::max<int64>(fExtentsTop, fSurfaceY);
	const int64 surfaceRight = std::min<int64>(fExtentsRight, int64(fSurfaceX) + fWidth - 1);
	const int64 surfaceBottom = std::min<int64>(fExtentsBottom, int64(fSurfaceY) + fHeight - 1);
	Written written;
	for (int i = 0; i < count; i++) {
		const int64 left = std::max<int64>(int64(rects[i].left) + fOriginX, surfaceLeft);
		const int64 top = std::max<int64>(int64(rects[i].top) + fOriginY, surfaceTop);
		const int64 right = std::min<int64>(int64(rects[i].right) + fOriginX, surfaceRight);
		const int64 bottom = std::min<int64>(int64(rects[i].bottom) + fOriginY, surfaceBottom);
		if (right < left || bottom < top)
			continue;
		ForEachPiece(fRegion, fSurface, left, top, right, bottom, &written,
		             [&](int64 l, int64 t, int64 rr, int64 b) {
			             FillRows(fData + (t - fSurfaceY) * fStride + (l - fSurfaceX) * 4, fStride,
			                      size_t(rr - l + 1), b - t + 1, pixel);
		             });
	}
	MarkWritten(fSurface, written, fSurfaceX, fSurfaceY);
}

void DrawTarget::ReadPixels(const Pixels& pixels, unsigned char* data, int stride)
{
	if (!fData)
		return;
	// Window pixels, then those of the surface.
	const int64 left = std::max<int64>(int64(pixels.left) + fOriginX, fSurfaceX);
	const int64 top = std::max<int64>(int64(pixels.top) + fOriginY, fSurfaceY);
	const int64 right =
	        std::min<int64>(int64(pixels.right) + fOriginX, int64(fSurfaceX) + fWidth - 1);
	const int64 bottom =
	        std::min<int64>(int64(pixels.bottom) + fOriginY, int64(fSurfaceY) + fHeight - 1);
	if (right < left || bottom < top)
		return;
	cairo_surface_flush(fSurface);
	const int64 firstX = left - (int64(pixels.left) + fOriginX);
	const int64 firstY = top - (int64(pixels.top) + fOriginY);
	const size_t bytes = size_t(right - left + 1) * 4;
	for (int64 y = top; y <= bottom; y++)
		memcpy(data + (firstY + y - top) * stride + firstX * 4,
		       fData + (y - fSurfaceY) * fStride + (left - fSurfaceX) * 4, bytes);
}

void DrawTarget::WritePixels(const Pixels& pixels, const unsigned char* data, int stride)
{
	if (!fData)
		return;
	const int64 originX = int64(pixels.left) + fOriginX, originY = int64(pixels.top) + fOriginY;
	// Window pixels that `pixels`, the region and the surface all hold.
	const int64 left = std::max({originX, int64(fExtentsLeft), int64(fSurfaceX)});
	const int64 top = std::max({originY, int64(fExtentsTop), int64(fSurfaceY)});
	const int64 right = std::min(
	        {int64(pixels.right) + fOriginX, int64(fExtentsRight), int64(fSurfaceX) + fWidth - 1});
	const int64 bottom = std::min({int64(pixels.bottom) + fOriginY, int64(fExtentsBottom),
	                               int64(fSurfaceY) + fHeight - 1});
	if (right < left || bottom < top)
		return;
	Written written;
	ForEachPiece(fRegion, fSurface, left, top, right, bottom, &written,
	             [&](int64 l, int64 t, int64 rr, int64 b) {
		             const size_t bytes = size_t(rr - l + 1) * 4;
		             for (int64 y = t; y <= b; y++)
			             memcpy(fData + (y - fSurfaceY) * fStride + (l - fSurfaceX) * 4,
			                    data + (y - originY) * stride + (l - originX) * 4, bytes);
	             });
	MarkWritten(fSurface, written, fSurfaceX, fSurfaceY);
}

bool DrawTarget::DrawText(FontFace* face, std::string_view text, double x, double y,
                          rgb_color color, const Pixels* whole, float* width)
{
	if (!CanFillDirectly())
		return false;
	// The context's user space must be its device space moved by whole
	// pixels, and device space the surface's pixels.
	cairo_matrix_t matrix;
	cairo_get_matrix(fContext, &matrix);
	double offsetX = 0, offsetY = 0, scaleX = 1, scaleY = 1;
	cairo_surface_get_device_offset(fSurface, &offsetX, &offsetY);
	cairo_surface_get_device_scale(fSurface, &scaleX, &scaleY);
	if (matrix.xx != 1 || matrix.yy != 1 || matrix.xy != 0 || matrix.yx != 0 || offsetX != 0 ||
	    offsetY != 0 || scaleX != 1 || scaleY != 1 || !(std::fabs(matrix.x0) < (1 << 22)) ||
	    !(std::fabs(matrix.y0) < (1 << 22)) || matrix.x0 != std::floor(matrix.x0) ||
	    matrix.y0 != std::floor(matrix.y0))
		return false;
	const int32 userX = int32(matrix.x0), userY = int32(matrix.y0);
	GlyphCompositor::Canvas canvas = {};
	canvas.data = fData;
	canvas.stride = fStride;
	canvas.width = fWidth;
	canvas.height = fHeight;
	// What pixman takes from Cairo's opaque colour: the 8-bit channels.
	canvas.pixel = 0xff000000u | (uint32(color.red) << 16) | (uint32(color.green) << 8) |
	               uint32(color.blue);
	canvas.clip = fRegion;
	// Region pixel (window) r is view pixel r - origin, device pixel
	// r - origin + user.
	canvas.clipX = fOriginX - userX;
	canvas.clipY = fOriginY - userY;
	if (whole) {
		canvas.whole = true;
		canvas.limit[0] = HeldIn(int64(whole->left) + userX);
		canvas.limit[1] = HeldIn(int64(whole->top) + userY);
		canvas.limit[2] = HeldIn(int64(whole->right) + userX);
		canvas.limit[3] = HeldIn(int64(whole->bottom) + userY);
	}
	cairo_surface_flush(fSurface);
	GlyphCompositor::Written written;
	if (!face->DrawDirect(canvas, userX, userY, text, x, y, width, &written))
		return false;
	if (written.any)
		cairo_surface_mark_dirty_rectangle(fSurface, written.left, written.top,
		                                   written.right - written.left + 1,
		                                   written.bottom - written.top + 1);
	return true;
}

} // namespace kit
