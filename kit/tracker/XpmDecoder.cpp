/*
 * Decodes XPM bytes into packed BGRA pixels through a gdk-pixbuf loader whose functions are looked
 * up at run time. DecodeXpm hands the whole input to the loader, which calls back into CheckSize
 * once the dimensions are known; the verdict travels back in a flag on DecodeXpm's stack. Only
 * after the loader is closed are the flag and the pixel layout checked and the rows copied. The
 * function table is shared between calls and does not change once filled.
 */
#include "XpmDecoder.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <string_view>

#include "SystemLibrary.h"

namespace kit {

namespace {

// The functions of gdk-pixbuf that we call; `loaded` when all were found.
// The library is opened on the first XPM icon (SystemLibrary.h).
struct Pixbuf {
	decltype(&gdk_pixbuf_loader_new_with_type) loaderNewWithType = nullptr;
	decltype(&gdk_pixbuf_loader_set_size) loaderSetSize = nullptr;
	decltype(&gdk_pixbuf_loader_write) loaderWrite = nullptr;
	decltype(&gdk_pixbuf_loader_close) loaderClose = nullptr;
	decltype(&gdk_pixbuf_loader_get_pixbuf) loaderGetPixbuf = nullptr;
	decltype(&gdk_pixbuf_get_colorspace) colorspace = nullptr;
	decltype(&gdk_pixbuf_get_bits_per_sample) bitsPerSample = nullptr;
	decltype(&gdk_pixbuf_get_width) width = nullptr;
	decltype(&gdk_pixbuf_get_height) height = nullptr;
	decltype(&gdk_pixbuf_get_n_channels) channels = nullptr;
	decltype(&gdk_pixbuf_get_rowstride) rowstride = nullptr;
	decltype(&gdk_pixbuf_get_has_alpha) hasAlpha = nullptr;
	decltype(&gdk_pixbuf_read_pixels) readPixels = nullptr;
	bool loaded = false;
};

const Pixbuf& LoadPixbuf()
{
	// A function-local static is initialised once, even with several threads arriving together. A
	// failed lookup is kept too, so later calls fail without trying again.
	static const Pixbuf pixbuf = [] {
		Pixbuf f;
		SystemLibrary library("libgdk_pixbuf-2.0.so.0");
		f.loaded = library.Find("gdk_pixbuf_loader_new_with_type", &f.loaderNewWithType) &&
		           library.Find("gdk_pixbuf_loader_set_size", &f.loaderSetSize) &&
		           library.Find("gdk_pixbuf_loader_write", &f.loaderWrite) &&
		           library.Find("gdk_pixbuf_loader_close", &f.loaderClose) &&
		           library.Find("gdk_pixbuf_loader_get_pixbuf", &f.loaderGetPixbuf) &&
		           library.Find("gdk_pixbuf_get_colorspace", &f.colorspace) &&
		           library.Find("gdk_pixbuf_get_bits_per_sample", &f.bitsPerSample) &&
		           library.Find("gdk_pixbuf_get_width", &f.width) &&
		           library.Find("gdk_pixbuf_get_height", &f.height) &&
		           library.Find("gdk_pixbuf_get_n_channels", &f.channels) &&
		           library.Find("gdk_pixbuf_get_rowstride", &f.rowstride) &&
		           library.Find("gdk_pixbuf_get_has_alpha", &f.hasAlpha) &&
		           library.Find("gdk_pixbuf_read_pixels", &f.readPixels);
		return f;
	}();
	return pixbuf;
}

// Refuses the image at the size announcement, before any pixel is made.
void CheckSize(GdkPixbufLoader* loader, gint width, gint height, gpointer refused)
{
	// The signs are tested before the casts, since a negative gint would become a huge uint64.
	if (width <= 0 || height <= 0 || !ImageSizeAllowed(uint64(width), uint64(height))) {
		*static_cast<bool*>(refused) = true;
		LoadPixbuf().loaderSetSize(loader, 1, 1);
	}
}

} // namespace

bool LooksLikeXpm(std::span<const uint8> bytes)
{
	// The window of 64 bytes includes the leading white space: after 55 blanks the nine-character
	// marker still fits, after 56 it does not.
	std::string_view text(reinterpret_cast<const char*>(bytes.data()),
	                      std::min<size_t>(bytes.size(), 64));
	size_t start = text.find_first_not_of(" \t\r\n");
	return start != std::string_view::npos && text.substr(start).starts_with("/* XPM */");
}

bool DecodeXpm(std::span<const uint8> bytes, DecodedImage* image)
{
	*image = DecodedImage();
	const Pixbuf& lib = LoadPixbuf();
	if (!lib.loaded)
		return false;
	GdkPixbufLoader* loader = lib.loaderNewWithType("xpm", nullptr);
	if (!loader)
		return false;
	bool refused = false;
	g_signal_connect(loader, "size-prepared", G_CALLBACK(CheckSize), &refused);
	bool written = lib.loaderWrite(loader, bytes.data(), bytes.size(), nullptr);
	// The loader has to be closed before its last reference goes, even when the write failed, so
	// this call does not depend on `written`.
	bool closed = lib.loaderClose(loader, nullptr);
	// The pixbuf belongs to the loader and gets no unref of its own; the loader must therefore
	// live until the pixels are copied.
	GdkPixbuf* pixbuf = written && closed && !refused ? lib.loaderGetPixbuf(loader) : nullptr;
	bool ok = false;
	if (pixbuf && lib.colorspace(pixbuf) == GDK_COLORSPACE_RGB && lib.bitsPerSample(pixbuf) == 8) {
		const int width = lib.width(pixbuf), height = lib.height(pixbuf);
		const int channels = lib.channels(pixbuf);
		const int stride = lib.rowstride(pixbuf);
		const bool alpha = lib.hasAlpha(pixbuf);
		const guchar* pixels = lib.readPixels(pixbuf);
		if (width > 0 && height > 0 && (channels == 3 || channels == 4)) {
			image->width = uint32(width);
			image->height = uint32(height);
			image->pixels.resize(size_t(width) * height * 4);
			for (int y = 0; y < height; y++) {
				// Source rows are `stride` bytes apart, which may be more than width * channels
				// because of padding; the output rows are packed.
				const guchar* in = pixels + size_t(y) * stride;
				uint8* out = image->pixels.data() + size_t(y) * width * 4;
				for (int x = 0; x < width; x++, in += channels, out += 4) {
					out[0] = in[2];
					out[1] = in[1];
					out[2] = in[0];
					// Without alpha there are three channels, and in[3] would already be the next
					// pixel's red. RGB 10, 20, 30 becomes 30, 20, 10, 255.
					out[3] = alpha ? in[3] : 255;
				}
			}
			ok = true;
		}
	}
	g_object_unref(loader);
	return ok;
}

} // namespace kit
