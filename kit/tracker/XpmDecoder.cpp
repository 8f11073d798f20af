#include "XpmDecoder.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <string_view>

namespace kit {

namespace {

// Refuses the image at the size announcement, before any pixel is made.
void CheckSize(GdkPixbufLoader* loader, gint width, gint height, gpointer refused)
{
	if (width <= 0 || height <= 0 || !ImageSizeAllowed(uint64(width), uint64(height))) {
		*static_cast<bool*>(refused) = true;
		gdk_pixbuf_loader_set_size(loader, 1, 1);
	}
}

} // namespace

bool LooksLikeXpm(std::span<const uint8> bytes)
{
	std::string_view text(reinterpret_cast<const char*>(bytes.data()),
	                      std::min<size_t>(bytes.size(), 64));
	size_t start = text.find_first_not_of(" \t\r\n");
	return start != std::string_view::npos && text.substr(start).starts_with("/* XPM */");
}

bool DecodeXpm(std::span<const uint8> bytes, DecodedImage* image)
{
	*image = DecodedImage();
	GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("xpm", nullptr);
	if (!loader)
		return false;
	bool refused = false;
	g_signal_connect(loader, "size-prepared", G_CALLBACK(CheckSize), &refused);
	bool written = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr);
	bool closed = gdk_pixbuf_loader_close(loader, nullptr);
	GdkPixbuf* pixbuf = written && closed && !refused ? gdk_pixbuf_loader_get_pixbuf(loader)
	                                                  : nullptr;
	bool ok = false;
	if (pixbuf && gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB &&
	    gdk_pixbuf_get_bits_per_sample(pixbuf) == 8) {
		const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
		const int channels = gdk_pixbuf_get_n_channels(pixbuf);
		const int stride = gdk_pixbuf_get_rowstride(pixbuf);
		const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
		const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
		if (width > 0 && height > 0 && (channels == 3 || channels == 4)) {
			image->width = uint32(width);
			image->height = uint32(height);
			image->pixels.resize(size_t(width) * height * 4);
			for (int y = 0; y < height; y++) {
				const guchar* in = pixels + size_t(y) * stride;
				uint8* out = image->pixels.data() + size_t(y) * width * 4;
				for (int x = 0; x < width; x++, in += channels, out += 4) {
					out[0] = in[2];
					out[1] = in[1];
					out[2] = in[0];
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
