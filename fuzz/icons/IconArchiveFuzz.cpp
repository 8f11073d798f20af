// A notice's archived "icon" from an untrusted sender: the flattened
// message, the bitmap made from it and its rescaling to icon sizes.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Bitmap.h"
#include "Message.h"
#include "icon_utilities.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	BMessage archive;
	if (archive.Unflatten(reinterpret_cast<const char*>(data), ssize_t(size)) != B_OK)
		return 0;
	BBitmap bitmap(&archive);
	for (int32 width : {16, 4, 1, 0}) {
		std::unique_ptr<BBitmap> scaled(rescale_bitmap(&bitmap, width, -1));
		if (scaled && scaled->IsValid())
			(void)static_cast<const uint8_t*>(scaled->Bits())[scaled->BitsLength() - 1];
	}
	return 0;
}
