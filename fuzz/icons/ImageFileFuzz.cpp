// BTranslationUtils::GetBitmapFile on a file of arbitrary bytes (held in
// memory, named through /proc), with every decoder behind it.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Bitmap.h"
#include "TranslationUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static int fd = memfd_create("fuzz-image", MFD_CLOEXEC);
	if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size))
		return 0;
	char path[64];
	snprintf(path, sizeof(path), "/proc/self/fd/%d", fd);
	BBitmap* bitmap = BTranslationUtils::GetBitmapFile(path);
	if (bitmap) {
		// Every pixel of a bitmap that came back is really there.
		const uint8_t* bits = static_cast<const uint8_t*>(bitmap->Bits());
		volatile uint8_t sum = 0;
		for (int32 i = 0; i < bitmap->BitsLength(); i += 4093)
			sum += bits[i];
		delete bitmap;
	}
	return 0;
}
