#include "DrawTarget.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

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
	if (fPath != DrawPath::kShortcuts)
		return true;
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
	const int pieces = cairo_region_num_rectangles(fRegion);
	bool flushed = false;
	int64 dirtyLeft = surfaceRight + 1, dirtyTop = surfaceBottom + 1, dirtyRight = surfaceLeft - 1,
	      dirtyBottom = surfaceTop - 1;
	for (int i = 0; i < count; i++) {
		const int64 left = std::max<int64>(int64(rects[i].left) + fOriginX, surfaceLeft);
		const int64 top = std::max<int64>(int64(rects[i].top) + fOriginY, surfaceTop);
		const int64 right = std::min<int64>(int64(rects[i].right) + fOriginX, surfaceRight);
		const int64 bottom = std::min<int64>(int64(rects[i].bottom) + fOriginY, surfaceBottom);
		if (right < left || bottom < top)
			continue;
		// The region's rectangles come in rows from the top; those above the
		// rectangle are passed, those below end the walk.
		for (int p = 0; p < pieces; p++) {
			cairo_rectangle_int_t r;
			cairo_region_get_rectangle(fRegion, p, &r);
			if (r.y > bottom)
				break;
			const int64 l = std::max<int64>(left, r.x), t = std::max<int64>(top, r.y);
			const int64 rr = std::min<int64>(right, int64(r.x) + r.width - 1);
			const int64 b = std::min<int64>(bottom, int64(r.y) + r.height - 1);
			if (rr < l || b < t)
				continue;
			if (!flushed) {
				cairo_surface_flush(fSurface);
				flushed = true;
			}
			uint32* first =
			        reinterpret_cast<uint32*>(fData + (t - fSurfaceY) * fStride) + (l - fSurfaceX);
			const size_t width = size_t(rr - l + 1);
			FillSpan(first, width, pixel);
			// Rows after the first are copies of it. The narrow ones (a
			// column of panels has two-pixel edges beside it, as tall as
			// the window) are stored as whole words.
			unsigned char* row = reinterpret_cast<unsigned char*>(first);
			const int64 rows = b - t;
			if (width == 1) {
				for (int64 n = 0; n < rows; n++) {
					row += fStride;
					memcpy(row, &pixel, 4);
				}
			} else if (width == 2) {
				const uint64 two = (uint64(pixel) << 32) | pixel;
				for (int64 n = 0; n < rows; n++) {
					row += fStride;
					memcpy(row, &two, 8);
				}
			} else {
				for (int64 n = 0; n < rows; n++) {
					row += fStride;
					memcpy(row, first, width * 4);
				}
			}
			dirtyLeft = std::min(dirtyLeft, l);
			dirtyTop = std::min(dirtyTop, t);
			dirtyRight = std::max(dirtyRight, rr);
			dirtyBottom = std::max(dirtyBottom, b);
		}
	}
	if (flushed)
		cairo_surface_mark_dirty_rectangle(
		        fSurface, int(dirtyLeft - fSurfaceX), int(dirtyTop - fSurfaceY),
		        int(dirtyRight - dirtyLeft + 1), int(dirtyBottom - dirtyTop + 1));
}

} // namespace kit

namespace kit {

namespace {

// x * y / 255 for bytes, rounded as pixman rounds it.
inline uint32 MultiplyBytes(uint32 x, uint32 y)
{
	const uint32 t = x * y + 0x80;
	return (t + (t >> 8)) >> 8;
}

// What pixman writes for OVER of the opaque premultiplied `source` through
// coverage `m` (1-254) onto `dest`: each channel, the source scaled by the
// coverage plus the destination scaled by what the coverage leaves, with
// saturation.
inline uint32 Over(uint32 source, uint32 m, uint32 dest)
{
	const uint32 keep = 255 - MultiplyBytes(source >> 24, m);
	uint32 result = 0;
	for (int shift = 0; shift < 32; shift += 8) {
		const uint32 sum = MultiplyBytes((source >> shift) & 0xff, m) +
		                   MultiplyBytes((dest >> shift) & 0xff, keep);
		result |= std::min<uint32>(sum, 255) << shift;
	}
	return result;
}

// A solid colour channel as Cairo hands it to pixman: exact only for the
// doubles that bytes give (c / 255.0); false for any other.
bool ChannelByte(double value, uint32* byte)
{
	if (!(value >= 0.0 && value <= 1.0))
		return false;
	const uint32 b = uint32(std::lround(value * 255.0));
	if (b / 255.0 != value)
		return false;
	*byte = b;
	return true;
}

} // namespace

bool DrawTarget::CanBlendText(cairo_t* cr, uint32* pixel, double* deviceX, double* deviceY) const
{
	if (!CanFillDirectly() || cr != fContext || !fClipped ||
	    cairo_get_group_target(cr) != fSurface || cairo_get_operator(cr) != CAIRO_OPERATOR_OVER)
		return false;
	double offsetX = 0, offsetY = 0, scaleX = 1, scaleY = 1;
	cairo_surface_get_device_offset(fSurface, &offsetX, &offsetY);
	cairo_surface_get_device_scale(fSurface, &scaleX, &scaleY);
	if (offsetX != 0 || offsetY != 0 || scaleX != 1 || scaleY != 1)
		return false;
	cairo_matrix_t m;
	cairo_get_matrix(cr, &m);
	if (m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0)
		return false;
	cairo_pattern_t* source = cairo_get_source(cr);
	double r, g, b, a;
	uint32 red, green, blue;
	if (cairo_pattern_get_type(source) != CAIRO_PATTERN_TYPE_SOLID ||
	    cairo_pattern_get_rgba(source, &r, &g, &b, &a) != CAIRO_STATUS_SUCCESS || a != 1.0 ||
	    !ChannelByte(r, &red) || !ChannelByte(g, &green) || !ChannelByte(b, &blue))
		return false;
	*pixel = 0xff000000u | (red << 16) | (green << 8) | blue;
	*deviceX = m.x0;
	*deviceY = m.y0;
	return true;
}

bool DrawTarget::NearRegion(double x, double y, double margin) const
{
	const double left = std::max<int64>(fExtentsLeft, fSurfaceX) - fSurfaceX - margin;
	const double top = std::max<int64>(fExtentsTop, fSurfaceY) - fSurfaceY - margin;
	const double right = std::min<int64>(fExtentsRight + int64(1), int64(fSurfaceX) + fWidth) -
	                     fSurfaceX + margin;
	const double bottom = std::min<int64>(fExtentsBottom + int64(1), int64(fSurfaceY) + fHeight) -
	                      fSurfaceY + margin;
	return x >= left && x <= right && y >= top && y <= bottom;
}

void DrawTarget::BlendCoverage(const Coverage* glyphs, int count, uint32 pixel, const Pixels& box)
{
	if (!CanFillDirectly())
		return;
	// Window pixels of the surface, and of the box within it and the
	// region's extents: where Cairo draws at most.
	const int64 surfaceLeft = fSurfaceX, surfaceTop = fSurfaceY;
	const int64 surfaceRight = int64(fSurfaceX) + fWidth - 1;
	const int64 surfaceBottom = int64(fSurfaceY) + fHeight - 1;
	const int64 boxLeft = std::max({int64(box.left) + fSurfaceX, surfaceLeft, int64(fExtentsLeft)});
	const int64 boxTop = std::max({int64(box.top) + fSurfaceY, surfaceTop, int64(fExtentsTop)});
	const int64 boxRight =
	        std::min({int64(box.right) + fSurfaceX, surfaceRight, int64(fExtentsRight)});
	const int64 boxBottom =
	        std::min({int64(box.bottom) + fSurfaceY, surfaceBottom, int64(fExtentsBottom)});
	if (boxRight < boxLeft || boxBottom < boxTop)
		return;
	// The pieces to draw into, window pixels, edges included.
	static auto& clip = *new std::vector<Pixels>();
	clip.clear();
	// The whole box, even where it leaves the surface, decides.
	const int64 wholeLeft = int64(box.left) + fSurfaceX, wholeTop = int64(box.top) + fSurfaceY;
	const int64 wholeWidth = int64(box.right) - box.left + 1;
	const int64 wholeHeight = int64(box.bottom) - box.top + 1;
	cairo_rectangle_int_t whole = {int(wholeLeft), int(wholeTop), int(wholeWidth),
	                               int(wholeHeight)};
	const bool fits = wholeLeft >= INT32_MIN / 2 && wholeTop >= INT32_MIN / 2 &&
	                  wholeLeft + wholeWidth <= INT32_MAX / 2 &&
	                  wholeTop + wholeHeight <= INT32_MAX / 2;
	if (fits && cairo_region_contains_rectangle(fRegion, &whole) == CAIRO_REGION_OVERLAP_IN) {
		clip.push_back(Pixels{int32(surfaceLeft), int32(surfaceTop), int32(surfaceRight),
		                      int32(surfaceBottom)});
	} else {
		const int pieces = cairo_region_num_rectangles(fRegion);
		for (int p = 0; p < pieces; p++) {
			cairo_rectangle_int_t r;
			cairo_region_get_rectangle(fRegion, p, &r);
			if (r.y > boxBottom)
				break;
			const int64 l = std::max<int64>(boxLeft, r.x), t = std::max<int64>(boxTop, r.y);
			const int64 rr = std::min<int64>(boxRight, int64(r.x) + r.width - 1);
			const int64 b = std::min<int64>(boxBottom, int64(r.y) + r.height - 1);
			if (rr >= l && b >= t)
				clip.push_back(Pixels{int32(l), int32(t), int32(rr), int32(b)});
		}
	}
	bool flushed = false;
	int64 dirtyLeft = surfaceRight + 1, dirtyTop = surfaceBottom + 1, dirtyRight = surfaceLeft - 1,
	      dirtyBottom = surfaceTop - 1;
	for (int i = 0; i < count; i++) {
		const Coverage& glyph = glyphs[i];
		const int64 glyphLeft = glyph.x + fSurfaceX, glyphTop = glyph.y + fSurfaceY;
		const int64 glyphRight = glyphLeft + glyph.width - 1;
		const int64 glyphBottom = glyphTop + glyph.height - 1;
		for (const Pixels& piece : clip) {
			if (piece.top > glyphBottom)
				break;
			const int64 l = std::max<int64>(glyphLeft, piece.left);
			const int64 t = std::max<int64>(glyphTop, piece.top);
			const int64 rr = std::min<int64>(glyphRight, piece.right);
			const int64 b = std::min<int64>(glyphBottom, piece.bottom);
			if (rr < l || b < t)
				continue;
			if (!flushed) {
				cairo_surface_flush(fSurface);
				flushed = true;
			}
			for (int64 y = t; y <= b; y++) {
				const uint8* m = glyph.bytes + (y - glyphTop) * glyph.width + (l - glyphLeft);
				uint32* d = reinterpret_cast<uint32*>(fData + (y - fSurfaceY) * fStride) +
				            (l - fSurfaceX);
				for (int64 x = l; x <= rr; x++, m++, d++) {
					if (*m == 0)
						continue;
					*d = *m == 0xff ? pixel : Over(pixel, *m, *d);
				}
			}
			dirtyLeft = std::min(dirtyLeft, l);
			dirtyTop = std::min(dirtyTop, t);
			dirtyRight = std::max(dirtyRight, rr);
			dirtyBottom = std::max(dirtyBottom, b);
		}
	}
	if (flushed)
		cairo_surface_mark_dirty_rectangle(
		        fSurface, int(dirtyLeft - fSurfaceX), int(dirtyTop - fSurfaceY),
		        int(dirtyRight - dirtyLeft + 1), int(dirtyBottom - dirtyTop + 1));
}

} // namespace kit
