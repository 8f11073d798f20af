// SVG through librsvg, drawn with cairo. The document is read from memory
// with no base location, so librsvg loads no other file or URL that it
// names, and with librsvg's default limits on the XML. errors come back as
// GError values; nothing jumps.
//
// librsvg (with libxml2 and ICU under it) is loaded on the first SVG, not
// with the program: loading it costs a process about 2.7 MB of resident
// memory, and most programs of the kit never decode an SVG. Without the
// library on the system an SVG does not decode, as any unreadable image.
#include <cairo.h>
#include <dlfcn.h>
#include <gio/gio.h>
#include <librsvg/rsvg.h>

#include <mutex>

#include <cmath>
#include <cstring>

#include "ImageDecoder.h"

namespace kit {

namespace {

// The edge used for a document that states no size of its own.
constexpr double kDefaultEdge = 128.0;

// The functions of librsvg that we call, found once in the library.
struct Rsvg {
	decltype(&rsvg_handle_new_from_stream_sync) newFromStream = nullptr;
	decltype(&rsvg_handle_get_intrinsic_size_in_pixels) sizeInPixels = nullptr;
	decltype(&rsvg_handle_get_intrinsic_dimensions) dimensions = nullptr;
	decltype(&rsvg_handle_render_document) render = nullptr;
};

// The library's functions, or NULL when it cannot be loaded. Any thread.
const Rsvg* LoadRsvg()
{
	static Rsvg functions;
	static bool loaded = false;
	static std::once_flag once;
	std::call_once(once, [] {
		// Never closed: GObject types it registers must stay.
		void* library = dlopen("librsvg-2.so.2", RTLD_NOW | RTLD_LOCAL);
		if (!library)
			return;
		functions.newFromStream = reinterpret_cast<decltype(functions.newFromStream)>(
		        dlsym(library, "rsvg_handle_new_from_stream_sync"));
		functions.sizeInPixels = reinterpret_cast<decltype(functions.sizeInPixels)>(
		        dlsym(library, "rsvg_handle_get_intrinsic_size_in_pixels"));
		functions.dimensions = reinterpret_cast<decltype(functions.dimensions)>(
		        dlsym(library, "rsvg_handle_get_intrinsic_dimensions"));
		functions.render = reinterpret_cast<decltype(functions.render)>(
		        dlsym(library, "rsvg_handle_render_document"));
		loaded = functions.newFromStream && functions.sizeInPixels && functions.dimensions &&
		         functions.render;
	});
	return loaded ? &functions : nullptr;
}

struct GObjectDeleter {
	void operator()(gpointer object) const { g_object_unref(object); }
};
struct ErrorDeleter {
	void operator()(GError* error) const { g_error_free(error); }
};
struct SurfaceDeleter {
	void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoDeleter {
	void operator()(cairo_t* cairo) const { cairo_destroy(cairo); }
};

// The document's own size in pixels: its width and height, else its
// viewBox, else a square of kDefaultEdge.
void IntrinsicSize(const Rsvg& rsvg, RsvgHandle* handle, double* width, double* height)
{
	if (rsvg.sizeInPixels(handle, width, height) && *width > 0 && *height > 0)
		return;
	gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
	RsvgLength lengthWidth, lengthHeight;
	RsvgRectangle viewBox;
	rsvg.dimensions(handle, &hasWidth, &lengthWidth, &hasHeight, &lengthHeight, &hasViewBox,
	                &viewBox);
	if (hasViewBox && viewBox.width > 0 && viewBox.height > 0) {
		*width = viewBox.width;
		*height = viewBox.height;
		return;
	}
	*width = kDefaultEdge;
	*height = kDefaultEdge;
}

} // namespace

bool DecodeSvg(std::span<const uint8> bytes, DecodedImage* image, int32 renderWidth)
{
	const Rsvg* rsvg = LoadRsvg();
	if (!rsvg)
		return false;
	std::unique_ptr<GInputStream, GObjectDeleter> stream(
	        g_memory_input_stream_new_from_data(bytes.data(), gssize(bytes.size()), NULL));
	GError* rawError = NULL;
	std::unique_ptr<RsvgHandle, GObjectDeleter> handle(
	        rsvg->newFromStream(stream.get(), NULL, RSVG_HANDLE_FLAGS_NONE, NULL, &rawError));
	std::unique_ptr<GError, ErrorDeleter> error(rawError);
	if (!handle)
		return false;

	double docWidth = 0, docHeight = 0;
	IntrinsicSize(*rsvg, handle.get(), &docWidth, &docHeight);
	if (!std::isfinite(docWidth) || !std::isfinite(docHeight) || docWidth <= 0 || docHeight <= 0)
		return false;
	double width = docWidth, height = docHeight;
	if (renderWidth > 0) {
		width = renderWidth;
		height = renderWidth * docHeight / docWidth;
	}
	if (width > kMaxImageEdge || height > kMaxImageEdge)
		return false;
	uint32 pixelWidth = std::max<uint32>(1, uint32(std::ceil(width)));
	uint32 pixelHeight = std::max<uint32>(1, uint32(std::ceil(height)));
	if (!ImageSizeAllowed(pixelWidth, pixelHeight))
		return false;

	std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
	        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(pixelWidth), int(pixelHeight)));
	if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
		return false;
	{
		std::unique_ptr<cairo_t, CairoDeleter> cairo(cairo_create(surface.get()));
		RsvgRectangle viewport = {0, 0, width, height};
		rawError = NULL;
		gboolean drawn = rsvg->render(handle.get(), cairo.get(), &viewport, &rawError);
		error.reset(rawError);
		if (!drawn || cairo_status(cairo.get()) != CAIRO_STATUS_SUCCESS)
			return false;
	}
	cairo_surface_flush(surface.get());

	// cairo's ARGB32 is a native-endian 32-bit word with premultiplied
	// colour; ours is straight blue, green, red, alpha bytes.
	const uint8* source = cairo_image_surface_get_data(surface.get());
	const int stride = cairo_image_surface_get_stride(surface.get());
	image->pixels.assign(size_t(pixelWidth) * pixelHeight * 4, 0);
	for (uint32 y = 0; y < pixelHeight; y++) {
		const uint32* row = reinterpret_cast<const uint32*>(source + size_t(y) * stride);
		uint8* target = image->pixels.data() + size_t(y) * pixelWidth * 4;
		for (uint32 x = 0; x < pixelWidth; x++, target += 4) {
			uint32 argb = row[x];
			uint32 alpha = argb >> 24;
			if (alpha == 0)
				continue;
			auto straight = [alpha](uint32 channel) {
				return uint8(std::min<uint32>(255, (channel * 255 + alpha / 2) / alpha));
			};
			target[0] = straight(argb & 0xff);
			target[1] = straight((argb >> 8) & 0xff);
			target[2] = straight((argb >> 16) & 0xff);
			target[3] = uint8(alpha);
		}
	}
	image->width = pixelWidth;
	image->height = pixelHeight;
	return true;
}

} // namespace kit
