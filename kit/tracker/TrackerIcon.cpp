#include "TrackerIcon.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Bitmap.h"
#include "BuiltinIcons.h"
#include "AttributeFormat.h"
#include "ContentTypes.h"
#include "Entry.h"
#include "IconImageCache.h"
#include "IconLookup.h"
#include "IconThemeIndex.h"
#include "ImageDecoder.h"
#include "Node.h"
#include "Path.h"
#include "roster/DesktopEntries.h"

namespace {

constexpr int32 kMiniIconSize = 16;
constexpr int32 kLargeIconSize = 32;
// A PNG icon attribute larger than this is ignored.
constexpr size_t kMaxPngIconBytes = 1024 * 1024;

thread_local std::unique_ptr<BBitmap> tLastIcon;

// Whether `candidate` lies closer to `wanted` than `best` (at equal
// distance the larger one, which shrinks better than the smaller grows).
bool Closer(int32 candidate, int32 best, int32 wanted)
{
	int32 a = std::abs(candidate - wanted), b = std::abs(best - wanted);
	return a < b || (a == b && candidate > best);
}

std::unique_ptr<BBitmap> ReadCmap8Icon(BNode& node, const char* name, type_code type, int32 edge)
{
	attr_info info;
	if (node.GetAttrInfo(name, &info) != B_OK || info.size != off_t(edge) * edge)
		return nullptr;
	std::vector<uint8> pixels(size_t(edge) * edge);
	if (node.ReadAttr(name, type, 0, pixels.data(), pixels.size()) != ssize_t(pixels.size()))
		return nullptr;
	auto bitmap = std::make_unique<BBitmap>(BRect(0, 0, edge - 1, edge - 1), B_CMAP8);
	if (!bitmap->IsValid())
		return nullptr;
	uint8* bits = static_cast<uint8*>(bitmap->Bits());
	for (int32 y = 0; y < edge; y++)
		memcpy(bits + size_t(y) * bitmap->BytesPerRow(), pixels.data() + size_t(y) * edge,
		       size_t(edge));
	return bitmap;
}

std::unique_ptr<BBitmap> ReadPngIcon(BNode& node)
{
	attr_info info;
	if (node.GetAttrInfo(KIT_PNG_ICON_ATTRIBUTE, &info) != B_OK || info.size <= 0 ||
	    size_t(info.size) > kMaxPngIconBytes)
		return nullptr;
	std::vector<uint8> bytes(size_t(info.size));
	ssize_t read = node.ReadAttr(KIT_PNG_ICON_ATTRIBUTE, info.type, 0, bytes.data(), bytes.size());
	if (read <= 0)
		return nullptr;
	bytes.resize(size_t(read));
	if (kit::SniffImageFormat(bytes) != kit::ImageFormat::Png)
		return nullptr;
	return kit::DecodeImageToBitmap(bytes);
}

// Whether the file carries any of the icon attributes: one listxattr, so
// that files without them (nearly all) cost no failing attribute reads.
bool HasIconAttributes(const std::string& path)
{
	char names[4096];
	ssize_t length = listxattr(path.c_str(), names, sizeof(names));
	if (length < 0)
		return errno == ERANGE; // too many to list: look at them one by one
	std::string_view list(names, size_t(length));
	for (const char* name :
	     {KIT_PNG_ICON_ATTRIBUTE, KIT_LARGE_ICON_ATTRIBUTE, KIT_MINI_ICON_ATTRIBUTE}) {
		std::string stored = kit::attr::StoredName(name);
		if (list.find(std::string_view(stored.c_str(), stored.size() + 1)) !=
		    std::string_view::npos)
			return true;
	}
	return false;
}

// Step 1: the entry's own icon attributes, the one closest in size.
std::unique_ptr<BBitmap> AttributeIcon(const BEntry& entry, const std::string& path, int32 size)
{
	if (!HasIconAttributes(path))
		return nullptr;
	BNode node(&entry);
	if (node.InitCheck() != B_OK)
		return nullptr;
	std::unique_ptr<BBitmap> best;
	int32 bestSize = 0;
	auto consider = [&](std::unique_ptr<BBitmap> icon) {
		if (!icon)
			return;
		int32 edge = int32(icon->Bounds().Width()) + 1;
		if (!best || Closer(edge, bestSize, size)) {
			best = std::move(icon);
			bestSize = edge;
		}
	};
	consider(ReadPngIcon(node));
	consider(ReadCmap8Icon(node, KIT_LARGE_ICON_ATTRIBUTE, B_LARGE_ICON_TYPE, kLargeIconSize));
	consider(ReadCmap8Icon(node, KIT_MINI_ICON_ATTRIBUTE, B_MINI_ICON_TYPE, kMiniIconSize));
	return best;
}

// A copy of the (shared, cached) icon in the file, which the caller owns.
std::unique_ptr<BBitmap> LoadIconFile(const kit::IconFile& file, int32 size)
{
	std::shared_ptr<const BBitmap> icon = kit::LoadIconImage(file.path, size);
	return icon ? std::make_unique<BBitmap>(*icon) : nullptr;
}

std::unique_ptr<BBitmap> ThemeIcon(const kit::IconLookup& lookup,
                                   const std::vector<std::string>& names, int32 size)
{
	std::optional<kit::IconFile> file = lookup.Find(names, size);
	return file ? LoadIconFile(*file, size) : nullptr;
}

// An Icon value of a desktop entry: a file path, or a name in the theme.
std::unique_ptr<BBitmap> DesktopIcon(const kit::IconLookup& lookup, const std::string& icon,
                                     int32 size)
{
	if (icon.empty())
		return nullptr;
	if (icon[0] == '/')
		return LoadIconFile(kit::IconFile{icon, 0, false}, size);
	// Old entries name "app.png" or "app.xpm": the name without it.
	std::string name = icon;
	for (const char* extension : {".png", ".svg", ".xpm"}) {
		if (name.ends_with(extension))
			name.resize(name.size() - strlen(extension));
	}
	return ThemeIcon(lookup, {name}, size);
}

std::unique_ptr<BBitmap> FindIcon(const BEntry& entry, int32 size)
{
	BPath path;
	if (entry.GetPath(&path) != B_OK || !path.Path())
		return nullptr;
	const std::string file = path.Path();
	struct stat info;
	if (lstat(file.c_str(), &info) != 0)
		return nullptr;
	// A link is shown as what it leads to, when it leads anywhere.
	if (S_ISLNK(info.st_mode)) {
		struct stat target;
		if (stat(file.c_str(), &target) == 0)
			info = target;
	}

	if (auto icon = AttributeIcon(entry, file, size))
		return icon;

	kit::IconLookup lookup = kit::IconLookup::FromEnvironment();
	const bool regular = S_ISREG(info.st_mode);
	const bool executable = regular && (info.st_mode & 0111) != 0;
	std::string type = kit::ContentTypeOf(file, info);

	if (regular && (file.ends_with(".desktop") || type == "application/x-desktop")) {
		if (auto icon = DesktopIcon(lookup, kit::roster::DesktopEntryIcon(file), size))
			return icon;
	} else if (executable) {
		if (auto app = kit::roster::FindInstalledProgram(file)) {
			if (auto icon = DesktopIcon(lookup, app->icon, size))
				return icon;
		}
	}

	if (auto icon = ThemeIcon(lookup, kit::ContentTypeIconNames(type), size))
		return icon;

	kit::EntryKind kind = kit::EntryKind::Generic;
	std::vector<std::string> names;
	if (S_ISDIR(info.st_mode)) {
		kind = kit::EntryKind::Folder;
		names = {"folder", "inode-directory"};
	} else if (executable) {
		kind = kit::EntryKind::Executable;
		names = {"application-x-executable"};
	} else if (kit::ContentTypeIsText(type)) {
		kind = kit::EntryKind::Text;
		names = {"text-x-generic"};
	} else {
		names = {"application-x-generic", "unknown", "text-x-generic"};
	}
	if (auto icon = ThemeIcon(lookup, names, size))
		return icon;
	return kit::MakeBuiltinIcon(kind, size);
}

} // namespace

namespace Z::Tracker {

const BBitmap* GetTrackerIcon(const BEntry& entry, int32 size)
{
	// A size of 0 or less still gives the smallest icon: the caller decides
	// what an empty size makes of it.
	size = std::clamp(size, int32(1), kit::kMaxThemeIconSize);
	tLastIcon = FindIcon(entry, size);
	return tLastIcon.get();
}

} // namespace Z::Tracker
