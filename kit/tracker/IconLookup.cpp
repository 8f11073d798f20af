#include "IconLookup.h"

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>

#include "IconThemeIndex.h"
#include "KeyFile.h"
#include "RegularFile.h"

namespace kit {

namespace {

constexpr size_t kMaxThemeChain = 64;
const char* const kExtensions[] = {".png", ".svg"};

bool IsRegularFile(const std::string& path)
{
	struct stat info;
	return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsSafeName(const std::string& name)
{
	return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos &&
	       name.find('\0') == std::string::npos;
}

std::string Environment(const char* name, const std::string& fallback)
{
	const char* value = getenv(name);
	return value && *value ? value : fallback;
}

std::vector<std::string> SplitPaths(const std::string& text)
{
	std::vector<std::string> paths;
	size_t start = 0;
	while (start <= text.size()) {
		size_t colon = text.find(':', start);
		std::string part =
		        text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
		if (!part.empty() && part[0] == '/')
			paths.push_back(part);
		if (colon == std::string::npos)
			break;
		start = colon + 1;
	}
	return paths;
}

// Parsed index.theme files, by path; each entry is checked against the
// file's modification time and size before it is used.
struct CachedIndex {
	struct timespec modified = {};
	off_t size = 0;
	std::shared_ptr<const IconThemeIndex> index;
};
std::mutex gIndexMutex;
std::map<std::string, CachedIndex> gIndexCache;

std::shared_ptr<const IconThemeIndex> LoadIndex(const std::string& path)
{
	struct stat info;
	if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
		return nullptr;
	{
		std::lock_guard lock(gIndexMutex);
		auto found = gIndexCache.find(path);
		if (found != gIndexCache.end() && found->second.size == info.st_size &&
		    found->second.modified.tv_sec == info.st_mtim.tv_sec &&
		    found->second.modified.tv_nsec == info.st_mtim.tv_nsec)
			return found->second.index;
	}
	std::vector<uint8> bytes;
	if (!ReadRegularFile(path.c_str(), kMaxThemeIndexBytes, &bytes))
		return nullptr;
	auto index = std::make_shared<IconThemeIndex>();
	if (!ParseIconThemeIndex(
	            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
	            index.get()))
		return nullptr;
	std::lock_guard lock(gIndexMutex);
	if (gIndexCache.size() > 256)
		gIndexCache.clear();
	gIndexCache[path] = CachedIndex{info.st_mtim, info.st_size, index};
	return index;
}

} // namespace

IconLookup::IconLookup(std::string theme, std::vector<std::string> themeFolders,
                       std::vector<std::string> fallbackFolders)
    : fTheme(std::move(theme)), fThemeFolders(std::move(themeFolders)),
      fFallbackFolders(std::move(fallbackFolders))
{
}

IconLookup IconLookup::FromEnvironment()
{
	const std::string home = Environment("HOME", "");
	std::vector<std::string> folders;
	if (!home.empty())
		folders.push_back(home + "/.icons");
	std::string dataHome = Environment("XDG_DATA_HOME", home.empty() ? "" : home + "/.local/share");
	if (!dataHome.empty())
		folders.push_back(dataHome + "/icons");
	std::vector<std::string> fallbacks;
	for (const std::string& data :
	     SplitPaths(Environment("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))) {
		folders.push_back(data + "/icons");
		fallbacks.push_back(data + "/pixmaps");
	}
	std::string theme = UserIconThemeName(folders);
	return IconLookup(theme, folders, fallbacks);
}

std::string UserIconThemeName(const std::vector<std::string>& themeFolders)
{
	std::string theme = Environment("KIT_ICON_THEME", "");
	if (IsSafeName(theme))
		return theme;

	// GTK's settings: the user's, then the system's.
	std::vector<std::string> settings;
	const std::string home = Environment("HOME", "");
	std::string configHome = Environment("XDG_CONFIG_HOME", home.empty() ? "" : home + "/.config");
	for (const char* version : {"gtk-4.0", "gtk-3.0"}) {
		if (!configHome.empty())
			settings.push_back(configHome + "/" + version + "/settings.ini");
	}
	for (const std::string& config : SplitPaths(Environment("XDG_CONFIG_DIRS", "/etc/xdg")))
		settings.push_back(config + "/gtk-3.0/settings.ini");
	settings.push_back("/etc/gtk-3.0/settings.ini");
	for (const std::string& path : settings) {
		KeyFile file;
		if (!file.Load(path))
			continue;
		theme = file.Value("Settings", "gtk-icon-theme-name");
		if (IsSafeName(theme))
			return theme;
	}

	for (const std::string& folder : themeFolders) {
		if (IsRegularFile(folder + "/Adwaita/index.theme"))
			return "Adwaita";
	}
	return "hicolor";
}

std::vector<std::string> IconLookup::ThemeChain() const
{
	std::vector<std::string> chain;
	std::set<std::string> seen;
	// Depth first: a theme, then each of its parents with their parents.
	auto visit = [&](auto&& self, const std::string& theme) -> void {
		if (chain.size() >= kMaxThemeChain || !IsSafeName(theme) || !seen.insert(theme).second)
			return;
		std::shared_ptr<const IconThemeIndex> index;
		for (const std::string& folder : fThemeFolders) {
			index = LoadIndex(folder + "/" + theme + "/index.theme");
			if (index)
				break;
		}
		if (!index)
			return;
		chain.push_back(theme);
		for (const std::string& parent : index->inherits)
			self(self, parent);
	};
	visit(visit, fTheme);
	visit(visit, "hicolor");
	return chain;
}

std::optional<IconFile> IconLookup::FindInTheme(const std::string& theme,
                                                const std::vector<std::string>& names,
                                                int32 size) const
{
	std::shared_ptr<const IconThemeIndex> index;
	for (const std::string& folder : fThemeFolders) {
		index = LoadIndex(folder + "/" + theme + "/index.theme");
		if (index)
			break;
	}
	if (!index)
		return std::nullopt;

	// Rank of a candidate, smaller is better: the distance of its folder's
	// sizes from the wanted size; then an SVG (drawn at the wanted size)
	// over a bitmap; then the bitmap whose own size is nearest, a larger
	// one over a smaller (shrinking looks better than growing).
	using Rank = std::tuple<int32, int, int32, int32>;
	for (const std::string& name : names) {
		if (!IsSafeName(name))
			continue;
		std::optional<IconFile> best;
		Rank bestRank;
		for (const IconThemeDirectory& directory : index->directories) {
			if (directory.scale != 1)
				continue;
			const int32 distance = directory.SizeDistance(size);
			if (best && std::get<0>(bestRank) < distance)
				continue;
			for (const std::string& folder : fThemeFolders) {
				std::optional<IconFile> found;
				for (const char* extension : kExtensions) {
					std::string path =
					        folder + "/" + theme + "/" + directory.path + "/" + name + extension;
					if (IsRegularFile(path)) {
						found = IconFile{path, directory.size,
						                 std::string_view(extension) == ".svg"};
						break;
					}
				}
				if (!found)
					continue;
				Rank rank{distance, found->scalable ? 0 : 1,
				          found->scalable ? 0 : std::abs(directory.size - size), -directory.size};
				if (!best || rank < bestRank) {
					best = std::move(found);
					bestRank = rank;
				}
				break;
			}
		}
		if (best)
			return best;
	}
	return std::nullopt;
}

std::optional<IconFile> IconLookup::Find(const std::vector<std::string>& names, int32 size) const
{
	for (const std::string& theme : ThemeChain()) {
		if (auto file = FindInTheme(theme, names, size))
			return file;
	}
	for (const std::string& name : names) {
		if (!IsSafeName(name))
			continue;
		for (const std::string& folder : fFallbackFolders) {
			for (const char* extension : kExtensions) {
				std::string path = folder + "/" + name + extension;
				if (IsRegularFile(path))
					return IconFile{path, 0, std::string_view(extension) == ".svg"};
			}
		}
	}
	return std::nullopt;
}

} // namespace kit
