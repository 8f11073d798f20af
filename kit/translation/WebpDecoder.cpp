// WebP (still images) through libwebp; errors are result codes.
#include <webp/decode.h>

#include "ImageDecoder.h"

namespace kit {

bool DecodeWebp(std::span<const uint8> bytes, DecodedImage* image)
{
	WebPBitstreamFeatures features;
	if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK)
		return false;
	if (features.has_animation || features.width <= 0 || features.height <= 0)
		return false;
	if (!ImageSizeAllowed(uint64(features.width), uint64(features.height)))
		return false;
	const size_t stride = size_t(features.width) * 4;
	std::vector<uint8> pixels(stride * size_t(features.height));
	if (!WebPDecodeBGRAInto(bytes.data(), bytes.size(), pixels.data(), pixels.size(), int(stride)))
		return false;
	image->width = uint32(features.width);
	image->height = uint32(features.height);
	image->pixels = std::move(pixels);
	return true;
}

} // namespace kit
