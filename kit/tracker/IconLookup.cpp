#include "IconLookup.h"

#include <cstdlib>
#include <mutex>
#include <set>
#include <tuple>

#include "Clock.h"
#include "IconThemeStore.h"
#include "UserIconTheme.h"
#include "XdgDirectories.h"

namespace kit {

namespace {

constexpr size_t kMaxThemeChain = 64;
bool IsSafeName(const std::string& name)
{
	return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos &&
	       name.find('\0') == std::string::npos;
}

bigtime_t Now()
{
	return CurrentClock().Now();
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
	const std::string home = HomeDirectory();
	std::vector<std::string> folders = {home + (home.back() == '/' ? "" : "/") + ".icons",
	                                    XdgDataHome() + "/icons"};
	std::vector<std::string> fallbacks;
	for (const std::string& data : XdgDataDirs()) {
		folders.push_back(data + "/icons");
		fallbacks.push_back(data + "/pixmaps");
	}
	std::string theme = UserIconThemeName(folders);
	return IconLookup(theme, folders, fallbacks);
}

std::vector<std::string> IconLookup::ThemeChain() const
{
	IconThemeStore& store = IconThemeStore::Shared();
	std::lock_guard lock(store.Mutex());
	return ThemeChainLocked(Now());
}

std::vector<std::string> IconLookup::ThemeChainLocked(bigtime_t now) const
{
	IconThemeStore& store = IconThemeStore::Shared();
	std::vector<std::string> chain;
	std::set<std::string> seen;
	// Depth first: a theme, then each of its parents with their parents.
	auto visit = [&](auto&& self, const std::string& theme) -> void {
		if (chain.size() >= kMaxThemeChain || !IsSafeName(theme) || !seen.insert(theme).second)
			return;
		const IconThemeStore::Theme* found = store.FindTheme(theme, fThemeFolders, now);
		if (!found)
			return;
		chain.push_back(theme);
		for (const std::string& parent : found->index->inherits)
			self(self, parent);
	};
	visit(visit, fTheme);
	visit(visit, "hicolor");
	return chain;
}

std::optional<IconFile> IconLookup::FindInTheme(const std::string& themeName,
                                                const std::vector<std::string>& names, int32 size,
                                                bigtime_t now) const
{
	const IconThemeStore::Theme* theme =
	        IconThemeStore::Shared().FindTheme(themeName, fThemeFolders, now);
	if (!theme)
		return std::nullopt;
	const IconThemeIndex& index = *theme->index;

	// Rank of a candidate, smaller is better: the distance of its folder's
	// sizes from the wanted size; then an SVG (drawn at the wanted size)
	// over a bitmap; then the bitmap whose own size is nearest, a larger
	// one over a smaller (shrinking looks better than growing).
	using Rank = std::tuple<int32, int, int32, int32>;
	std::vector<uint8> suffixes;
	for (const std::string& name : names) {
		if (!IsSafeName(name))
			continue;
		std::optional<IconFile> best;
		Rank bestRank;
		for (const auto& folder : theme->folders) {
			folder->Find(name, &suffixes);
			for (size_t i = 0; i < suffixes.size() && i < index.directories.size(); i++) {
				const IconThemeDirectory& directory = index.directories[i];
				if (!suffixes[i] || directory.scale != 1)
					continue;
				// The icon theme's order of formats: PNG, then SVG, then XPM.
				uint8 suffix = suffixes[i] & kIconPng   ? kIconPng
				               : suffixes[i] & kIconSvg ? kIconSvg
				                                        : kIconXpm;
				const bool scalable = suffix == kIconSvg;
				Rank rank{directory.SizeDistance(size), scalable ? 0 : 1,
				          scalable ? 0 : std::abs(directory.size - size), -directory.size};
				if (!best || rank < bestRank) {
					best = IconFile{folder->PathOf(i, name, suffix), directory.size, scalable};
					bestRank = rank;
				}
			}
		}
		if (best)
			return best;
	}
	return std::nullopt;
}

std::optional<IconFile> IconLookup::Find(const std::vector<std::string>& names, int32 size) const
{
	IconThemeStore& store = IconThemeStore::Shared();
	std::lock_guard lock(store.Mutex());
	const bigtime_t now = Now();
	// The chain as ThemeChainLocked walks it, but a theme's parents are read
	// only when the theme itself has none of the names: hicolor's large
	// index.theme is often not needed at all.
	std::set<std::string> seen;
	size_t visited = 0;
	std::optional<IconFile> found;
	auto visit = [&](auto&& self, const std::string& themeName) -> bool {
		if (visited >= kMaxThemeChain || !IsSafeName(themeName) || !seen.insert(themeName).second)
			return false;
		const IconThemeStore::Theme* theme = store.FindTheme(themeName, fThemeFolders, now);
		if (!theme)
			return false;
		visited++;
		if ((found = FindInTheme(themeName, names, size, now)))
			return true;
		for (const std::string& parent : theme->index->inherits) {
			if (self(self, parent))
				return true;
		}
		return false;
	};
	if (visit(visit, fTheme) || visit(visit, "hicolor"))
		return found;
	std::vector<uint8> suffixes;
	for (const std::string& name : names) {
		if (!IsSafeName(name))
			continue;
		for (const std::string& path : fFallbackFolders) {
			const IconThemeFolder* folder = store.PlainFolder(path, now);
			folder->Find(name, &suffixes);
			if (suffixes.empty() || !suffixes[0])
				continue;
			uint8 suffix = suffixes[0] & kIconPng   ? kIconPng
			               : suffixes[0] & kIconSvg ? kIconSvg
			                                        : kIconXpm;
			return IconFile{folder->PathOf(0, name, suffix), 0, suffix == kIconSvg};
		}
	}
	return std::nullopt;
}

} // namespace kit
