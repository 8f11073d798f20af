// Fuzzes BBitmap(BMessage*) with archives from outside. The input is a
// flattened message (the form in which a notice's "icon" arrives); when it
// does not unflatten, its bytes build an archive field by field instead, so
// that the bitmap's own checks (frame, colour space, row length, data
// length) are reached with odd values: 16 bytes of frame, the colour space,
// the row length, then the pixel data.
#include <cstdint>
#include <cstring>

#include "Bitmap.h"
#include "Message.h"

namespace {

template <class T>
T Take(const uint8_t*& data, size_t& size)
{
	T value{};
	if (size >= sizeof(T)) {
		memcpy(&value, data, sizeof(T));
		data += sizeof(T);
		size -= sizeof(T);
	}
	return value;
}

void Exercise(BMessage* archive)
{
	BBitmap bitmap(archive);
	if (!bitmap.IsValid())
		return;
	// Every pixel reads, the copy converts, and the archive round-trips.
	BRect bounds = bitmap.Bounds();
	int32 width = bounds.IntegerWidth() + 1, height = bounds.IntegerHeight() + 1;
	uint32_t sum = 0;
	for (int32 y = -1; y <= height; y++) {
		for (int32 x = -1; x <= width; x++)
			sum += bitmap.PixelAt(x, y).red;
	}
	BBitmap converted(BRect(0, 0, width - 1, height - 1), B_RGBA32);
	converted.ImportBits(&bitmap);
	BMessage again;
	if (bitmap.Archive(&again) == B_OK) {
		BBitmap copy(&again);
		if (!copy.IsValid() || copy.BitsLength() != bitmap.BitsLength())
			__builtin_trap();
	}
	(void)sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	BMessage archive;
	if (archive.Unflatten(reinterpret_cast<const char*>(data), static_cast<ssize_t>(size)) == B_OK) {
		Exercise(&archive);
		BMessage icon;
		if (archive.FindMessage("icon", &icon) == B_OK)
			Exercise(&icon);
		return 0;
	}
	BMessage built;
	float frame[4];
	for (float& value : frame)
		value = Take<float>(data, size);
	built.AddRect("_frame", BRect(frame[0], frame[1], frame[2], frame[3]));
	built.AddInt32("_cspace", Take<int32_t>(data, size));
	int32_t rowBytes = Take<int32_t>(data, size);
	if (rowBytes != 0)
		built.AddInt32("_rowbytes", rowBytes);
	built.AddData("_data", B_RAW_TYPE, data, static_cast<ssize_t>(size), false);
	Exercise(&built);
	return 0;
}
