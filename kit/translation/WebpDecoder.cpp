// WebP (still images) through libwebp, opened on the first WebP image
// (SystemLibrary.h); errors are result codes.
#include <webp/decode.h>

#include "ImageDecoder.h"
#include "SystemLibrary.h"

namespace kit {

namespace {

// The functions of libwebp that we call; `loaded` when all were found.
struct Webp {
	decltype(&WebPGetFeaturesInternal) getFeatures = nullptr;
	decltype(&WebPDecodeBGRAInto) decodeBgraInto = nullptr;
	bool loaded = false;
};

const Webp& LoadWebp()
{
	static const Webp webp = [] {
		Webp functions;
		SystemLibrary library("libwebp.so.7");
		functions.loaded = library.Find("WebPGetFeaturesInternal", &functions.getFeatures) &&
		                   library.Find("WebPDecodeBGRAInto", &functions.decodeBgraInto);
		return functions;
	}();
	return webp;
}

} // namespace

bool DecodeWebp(std::span<const uint8> bytes, DecodedImage* image)
{
	const Webp& webp = LoadWebp();
	if (!webp.loaded)
		return false;
	WebPBitstreamFeatures features;
	// WebPGetFeatures() of the header, which passes the version of the
	// structure it was built with.
	if (webp.getFeatures(bytes.data(), bytes.size(), &features, WEBP_DECODER_ABI_VERSION) !=
	    VP8_STATUS_OK)
		return false;
	if (features.has_animation || features.width <= 0 || features.height <= 0)
		return false;
	if (!ImageSizeAllowed(uint64(features.width), uint64(features.height)))
		return false;
	const size_t stride = size_t(features.width) * 4;
	std::vector<uint8> pixels(stride * size_t(features.height));
	if (!webp.decodeBgraInto(bytes.data(), bytes.size(), pixels.data(), pixels.size(), int(stride)))
		return false;
	image->width = uint32(features.width);
	image->height = uint32(features.height);
	image->pixels = std::move(pixels);
	return true;
}

} // namespace kit
