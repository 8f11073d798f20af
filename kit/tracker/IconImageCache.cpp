/*
 * Turns an icon path and a wanted width into a bitmap, remembering the result under both, so one
 * file at two widths takes two entries. A lookup tries a recently checked entry, then a stat that
 * may confirm an older one, and only then reads and decodes. The mutex guards the map but is
 * released during the decode.
 */
#include "IconImageCache.h"

#include <sys/stat.h>

#include <cmath>
#include <map>
#include <mutex>

#include "Bitmap.h"
#include "Clock.h"
#include "IconShrink.h"
#include "IconThemeFolder.h"
#include "ImageDecoder.h"
#include "XpmDecoder.h"

namespace kit {

namespace {

constexpr size_t kMaxCachedIcons = 512;

struct Cached {
	std::shared_ptr<const BBitmap> bitmap; // nullptr: the file is no image
	struct timespec modified = {};
	off_t size = -1;
	bigtime_t checkedAt = 0;
};

std::shared_ptr<const BBitmap> Decode(const std::string& path, int32 size)
{
	std::vector<uint8> bytes;
	if (!ReadRegularFile(path.c_str(), kMaxImageFileBytes, &bytes))
		return nullptr;
	DecodedImage image;
	if (!(LooksLikeXpm(bytes) ? DecodeXpm(bytes, &image) : DecodeImage(bytes, &image, size)))
		return nullptr;
	// Only the width decides: at size 48 a 64x32 image becomes 48x24, while a 16x64 one stays as
	// it is.
	if (image.width > uint32(size)) {
		uint32 height = uint32(std::max<long>(
		        1, std::lround(double(image.height) * double(size) / double(image.width))));
		image = ShrinkImage(image, uint32(size), height);
	}
	return BitmapFromImage(image);
}

} // namespace

std::shared_ptr<const BBitmap> LoadIconImage(const std::string& path, int32 size)
{
	static std::mutex sMutex;
	static std::map<std::pair<std::string, int32>, Cached> sIcons;

	const bigtime_t now = CurrentClock().Now();
	std::unique_lock lock(sMutex);
	auto found = sIcons.find({path, size});
	if (found != sIcons.end() && now >= found->second.checkedAt &&
	    now - found->second.checkedAt < kRecheckInterval)
		return found->second.bitmap;

	struct stat info;
	if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
		if (found != sIcons.end())
			sIcons.erase(found);
		return nullptr;
	}
	if (found != sIcons.end() && found->second.size == info.st_size &&
	    found->second.modified.tv_sec == info.st_mtim.tv_sec &&
	    found->second.modified.tv_nsec == info.st_mtim.tv_nsec) {
		found->second.checkedAt = now;
		return found->second.bitmap;
	}
	// Other lookups can go on during a slow decode. Two threads may decode the same file, and the
	// later store wins. The iterator is not used after this, as its entry may be gone.
	lock.unlock();
	std::shared_ptr<const BBitmap> bitmap = Decode(path, size);
	lock.lock();
	if (sIcons.size() >= kMaxCachedIcons)
		sIcons.clear();
	// A null bitmap is stored too, so a file that fails to decode is not decoded again until its
	// time or size changes.
	sIcons[{path, size}] = Cached{bitmap, info.st_mtim, info.st_size, now};
	return bitmap;
}

} // namespace kit
