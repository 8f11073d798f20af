// Checking and converting a notice's raw image. Sizes are checked in 64-bit
// arithmetic before any pixel is read; the shrink averages the source
// pixels that fall into each target pixel (weighted by alpha, so that
// transparent pixels lend no colour).
#include "ImageData.h"

#include <algorithm>
#include <vector>

namespace notifyd {

namespace {

bool IsSound(const RawImage& image)
{
	if (image.width <= 0 || image.height <= 0 || image.width > kMaxImageEdge ||
	    image.height > kMaxImageEdge)
		return false;
	if (image.bitsPerSample != 8 || image.channels != (image.hasAlpha ? 4 : 3))
		return false;
	const int64_t rowBytes = int64_t(image.width) * image.channels;
	if (image.rowstride < rowBytes)
		return false;
	const int64_t needed = int64_t(image.rowstride) * (image.height - 1) + rowBytes;
	return int64_t(image.data.size()) >= needed;
}

} // namespace

std::unique_ptr<BBitmap> BitmapFromRawImage(const RawImage& image)
{
	if (!IsSound(image))
		return nullptr;
	const int32 scale = std::max(image.width, image.height);
	const int32 width = scale > kMaxIconEdge
	                            ? std::max<int32>(1, int32(int64_t(image.width) * kMaxIconEdge / scale))
	                            : image.width;
	const int32 height = scale > kMaxIconEdge
	                             ? std::max<int32>(1, int32(int64_t(image.height) * kMaxIconEdge / scale))
	                             : image.height;
	auto bitmap = std::make_unique<BBitmap>(BRect(0, 0, width - 1, height - 1), B_RGBA32);
	if (!bitmap->IsValid())
		return nullptr;

	uint8* bits = static_cast<uint8*>(bitmap->Bits());
	const int32 bytesPerRow = bitmap->BytesPerRow();
	for (int32 y = 0; y < height; y++) {
		const int32 y0 = int32(int64_t(y) * image.height / height);
		const int32 y1 = std::max(y0 + 1, int32(int64_t(y + 1) * image.height / height));
		for (int32 x = 0; x < width; x++) {
			const int32 x0 = int32(int64_t(x) * image.width / width);
			const int32 x1 = std::max(x0 + 1, int32(int64_t(x + 1) * image.width / width));
			uint64_t red = 0, green = 0, blue = 0, alpha = 0, count = 0;
			for (int32 sy = y0; sy < y1; sy++) {
				const uint8_t* row = image.data.data() + size_t(sy) * size_t(image.rowstride);
				for (int32 sx = x0; sx < x1; sx++) {
					const uint8_t* pixel = row + size_t(sx) * size_t(image.channels);
					const uint32_t a = image.hasAlpha ? pixel[3] : 255;
					red += uint64_t(pixel[0]) * a;
					green += uint64_t(pixel[1]) * a;
					blue += uint64_t(pixel[2]) * a;
					alpha += a;
					count++;
				}
			}
			uint8* out = bits + size_t(y) * size_t(bytesPerRow) + size_t(x) * 4;
			// Stored blue, green, red, alpha; straight (not premultiplied) alpha.
			out[0] = alpha ? uint8(blue / alpha) : 0;
			out[1] = alpha ? uint8(green / alpha) : 0;
			out[2] = alpha ? uint8(red / alpha) : 0;
			out[3] = uint8(alpha / count);
		}
	}
	return bitmap;
}

} // namespace notifyd
