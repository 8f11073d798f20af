// Feeds outside bytes, as a player's "Metadata" (a{sv}) arrives from the bus,
// to the player host's reading of it. Whatever the bytes, reading gives
// fields within their limits, a path only for a file URL, and no failure.
#include <gio/gio.h>

#include <cstdlib>

#include "TrackMetadata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// Untrusted serialised data: GVariant checks it as it is read.
	GBytes* bytes = g_bytes_new(data, size);
	GVariant* metadata =
		g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE_VARDICT, bytes, FALSE));
	const TrackMetadata track = ParseMetadata(metadata);
	g_variant_unref(metadata);
	g_bytes_unref(bytes);

	if (track.title.size() > kMaxMetadataText || track.artist.size() > kMaxMetadataText ||
	    track.album.size() > kMaxMetadataText || track.url.size() > kMaxUrlText)
		abort();
	if (!track.path.empty() && track.url.rfind("file://", 0) != 0)
		abort();
	if (track.lengthUs == 0 || track.lengthUs < -1)
		abort();
	(void)track.DisplayName();
	return 0;
}
