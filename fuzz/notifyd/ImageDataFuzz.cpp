// Any bytes as the D-Bus value of "image-data" ((iiibiiay), read as GLib
// reads a message from the bus: untrusted, in its serialised form). A
// value that is not sound gives no bitmap; one that is gives a bitmap no
// larger than the icon limit.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ImageData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	GVariant* value = g_variant_new_from_data(G_VARIANT_TYPE("(iiibiiay)"), data, size, FALSE,
	                                          nullptr, nullptr);
	g_variant_ref_sink(value);
	notifyd::RawImage image;
	gboolean alpha = FALSE;
	GVariant* bytes = nullptr;
	g_variant_get(value, "(iiibii@ay)", &image.width, &image.height, &image.rowstride, &alpha,
	              &image.bitsPerSample, &image.channels, &bytes);
	image.hasAlpha = alpha;
	gsize length = 0;
	const void* pixels = g_variant_get_fixed_array(bytes, &length, 1);
	image.data = std::span<const uint8_t>(static_cast<const uint8_t*>(pixels), length);
	std::unique_ptr<BBitmap> bitmap = notifyd::BitmapFromRawImage(image);
	if (bitmap && (bitmap->Bounds().Width() >= notifyd::kMaxIconEdge ||
	               bitmap->Bounds().Height() >= notifyd::kMaxIconEdge))
		abort();
	g_variant_unref(bytes);
	g_variant_unref(value);
	return 0;
}
