#include "TextScratch.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "FontFace.h"

namespace kit {

namespace {

// A scratch image larger than this (a 2048 x 2048 text) is not made: such
// a text is drawn straight.
constexpr int64 kMostScratchPixels = 4 << 20;

// One thread's scratch image, freed when the thread ends.
class Scratch {
public:
	~Scratch()
	{
		if (fContext)
			cairo_destroy(fContext);
		if (fSurface)
			cairo_surface_destroy(fSurface);
	}
	// True when the image is at least `width` x `height` (grown if need be).
	bool Fit(int width, int height)
	{
		if (fSurface && width <= fWidth && height <= fHeight)
			return true;
		const int w = std::max(width, fWidth), h = std::max(height, fHeight);
		cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
		if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
			cairo_surface_destroy(surface);
			return false;
		}
		if (fContext)
			cairo_destroy(fContext);
		if (fSurface)
			cairo_surface_destroy(fSurface);
		fSurface = surface;
		fContext = cairo_create(surface);
		fWidth = w;
		fHeight = h;
		return true;
	}
	cairo_surface_t* Surface() const { return fSurface; }
	cairo_t* Context() const { return fContext; }

private:
	cairo_surface_t* fSurface = nullptr;
	cairo_t* fContext = nullptr;
	int fWidth = 0, fHeight = 0;
};

} // namespace

bool TextScratch::Fits(const DrawTarget::Pixels& area)
{
	const int64 w = int64(area.right) - area.left + 1, h = int64(area.bottom) - area.top + 1;
	return w > 0 && h > 0 && w * h <= kMostScratchPixels;
}

bool TextScratch::Draw(DrawTarget& target, cairo_t* cr, const DrawTarget::Pixels& area,
                       FontFace* face, std::string_view text, double x, double y, float* width)
{
	if (!target.HasPixels())
		return false;
	cairo_matrix_t matrix;
	cairo_get_matrix(cr, &matrix);
	// The view's coordinates are device pixels moved by whole pixels: then
	// the text stands in the scratch image as it stands on the pixel grid.
	if (matrix.xx != 1 || matrix.yy != 1 || matrix.xy != 0 || matrix.yx != 0 ||
	    matrix.x0 != std::floor(matrix.x0) || matrix.y0 != std::floor(matrix.y0))
		return false;
	if (!Fits(area))
		return false;
	const int64 w = int64(area.right) - area.left + 1, h = int64(area.bottom) - area.top + 1;
	static thread_local Scratch scratch;
	if (!scratch.Fit(int(w), int(h)))
		return false;
	cairo_surface_t* surface = scratch.Surface();
	cairo_surface_flush(surface);
	unsigned char* data = cairo_image_surface_get_data(surface);
	const int stride = cairo_image_surface_get_stride(surface);
	target.ReadPixels(area, data, stride);
	cairo_surface_mark_dirty_rectangle(surface, 0, 0, int(w), int(h));

	cairo_t* copy = scratch.Context();
	cairo_save(copy);
	// Scratch pixel (0, 0) is view pixel (area.left, area.top).
	cairo_matrix_t moved;
	cairo_matrix_init_translate(&moved, -double(area.left), -double(area.top));
	cairo_set_matrix(copy, &moved);
	cairo_set_source(copy, cairo_get_source(cr));
	cairo_set_operator(copy, cairo_get_operator(cr));
	cairo_set_antialias(copy, cairo_get_antialias(cr));
	cairo_font_options_t* options = cairo_font_options_create();
	cairo_get_font_options(cr, options);
	cairo_set_font_options(copy, options);
	cairo_font_options_destroy(options);
	*width = face->Draw(copy, text, x, y);
	cairo_restore(copy);
	cairo_surface_flush(surface);
	target.WritePixels(area, data, stride);
	return true;
}

} // namespace kit
