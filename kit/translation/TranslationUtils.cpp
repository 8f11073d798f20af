/*
 * Turns an image file or a block of memory into a bitmap through one shared decoder, then releases
 * the owning pointer, so the caller must delete the result.
 */
#include "TranslationUtils.h"

#include <vector>

#include "Bitmap.h"
#include "ImageDecoder.h"

BBitmap* BTranslationUtils::GetBitmapFile(const char* path, BTranslatorRoster*)
{
	std::vector<uint8> bytes;
	if (!kit::ReadRegularFile(path, kit::kMaxImageFileBytes, &bytes))
		return NULL;
	return kit::DecodeImageToBitmap(bytes).release();
}

BBitmap* BTranslationUtils::GetBitmap(const void* data, size_t size)
{
	if (!data || size == 0)
		return NULL;
	return kit::DecodeImageToBitmap(std::span(static_cast<const uint8*>(data), size)).release();
}
