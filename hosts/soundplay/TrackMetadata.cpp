#include "TrackMetadata.h"

#include <gio/gio.h>

#include <cstring>
#include <memory>

namespace {

struct VariantUnref {
	void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

std::string TextOf(GVariant* value)
{
	if (value == nullptr)
		return {};
	if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
	    g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH))
		return CutUtf8(g_variant_get_string(value, nullptr), kMaxMetadataText);
	return {};
}

// "xesam:artist" is a list of strings; some players send one string.
std::string ArtistsOf(GVariant* value)
{
	if (value == nullptr)
		return {};
	if (!g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY))
		return TextOf(value);
	std::string artists;
	GVariantIter iter;
	g_variant_iter_init(&iter, value);
	const gchar* artist;
	while (g_variant_iter_next(&iter, "&s", &artist) && artists.size() < kMaxMetadataText) {
		if (*artist == '\0')
			continue;
		if (!artists.empty())
			artists += ", ";
		artists += artist;
	}
	return CutUtf8(artists, kMaxMetadataText);
}

// MPRIS defines the length as int64 microseconds; players also
// send other integer types or a double.
long long LengthOf(GVariant* value)
{
	if (value == nullptr)
		return -1;
	double length = -1;
	if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT64))
		length = static_cast<double>(g_variant_get_int64(value));
	else if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT64))
		length = static_cast<double>(g_variant_get_uint64(value));
	else if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32))
		length = g_variant_get_int32(value);
	else if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32))
		length = g_variant_get_uint32(value);
	else if (g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE))
		length = g_variant_get_double(value);
	// Under a microsecond, not a number, or longer than a year: not a length.
	if (!(length >= 1) || length > 365.0 * 24 * 3600 * 1e6)
		return -1;
	return static_cast<long long>(length);
}

std::string PathOf(const std::string& url)
{
	if (url.rfind("file://", 0) != 0)
		return {};
	gchar* path = g_filename_from_uri(url.c_str(), nullptr, nullptr);
	if (path == nullptr)
		return {};
	std::string result = path;
	g_free(path);
	return result;
}

}  // namespace

std::string CutUtf8(const std::string& text, size_t limit)
{
	if (text.size() <= limit)
		return text;
	size_t end = limit;
	// Step back over continuation bytes (10xxxxxx) to the start of a sequence.
	while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
		end--;
	return text.substr(0, end);
}

std::string TrackMetadata::DisplayName() const
{
	if (!title.empty())
		return artist.empty() ? title : artist + " - " + title;
	if (!path.empty()) {
		const size_t slash = path.find_last_of('/');
		return slash == std::string::npos ? path : path.substr(slash + 1);
	}
	return url;
}

TrackMetadata ParseMetadata(GVariant* metadata)
{
	TrackMetadata track;
	if (metadata == nullptr || !g_variant_is_of_type(metadata, G_VARIANT_TYPE_VARDICT))
		return track;
	auto lookup = [metadata](const char* key) {
		return VariantPtr(g_variant_lookup_value(metadata, key, nullptr));
	};
	track.trackID = TextOf(lookup("mpris:trackid").get());
	track.title = TextOf(lookup("xesam:title").get());
	track.artist = ArtistsOf(lookup("xesam:artist").get());
	track.album = TextOf(lookup("xesam:album").get());
	// A URL is kept whole or not at all: a shortened one names another file.
	VariantPtr url = lookup("xesam:url");
	if (url && g_variant_is_of_type(url.get(), G_VARIANT_TYPE_STRING) &&
	    strlen(g_variant_get_string(url.get(), nullptr)) <= kMaxUrlText)
		track.url = g_variant_get_string(url.get(), nullptr);
	track.path = PathOf(track.url);
	track.lengthUs = LengthOf(lookup("mpris:length").get());
	return track;
}
