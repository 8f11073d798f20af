// IconLookup finds the file of a named icon in the freedesktop icon themes:
// the chosen theme, its parents (Inherits, depth first), then "hicolor",
// then the plain fallback folders (pixmaps). Within a theme it takes an
// icon of exactly the wanted size if there is one, else the one whose size
// is closest (a larger one over a smaller, a scalable one over both).
// PNG and SVG files are considered.
//
// FromEnvironment follows the user's settings: $KIT_ICON_THEME, else the
// gtk-icon-theme-name of the GTK settings.ini files, else Adwaita (when
// installed) or hicolor; the theme folders are ~/.icons and the "icons"
// folders of the XDG data directories.
//
// Threads: any thread. Parsed index.theme files are cached process-wide
// (guarded by a mutex, refreshed when a file changes).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "SupportDefs.h"

namespace kit {

struct IconFile {
	std::string path;
	int32 size = 0;        // pixels the file is made for (0 when unknown)
	bool scalable = false; // an SVG that may be drawn at any size
};

class IconLookup {
public:
	IconLookup(std::string theme, std::vector<std::string> themeFolders,
	           std::vector<std::string> fallbackFolders);
	static IconLookup FromEnvironment();

	// The first of `names` (in order) that the first theme of the chain
	// has; then the next theme. Names with a '/' or a leading '.' are
	// never looked up.
	std::optional<IconFile> Find(const std::vector<std::string>& names, int32 size) const;

	const std::string& Theme() const { return fTheme; }
	// The themes in search order (the theme, its parents, hicolor).
	std::vector<std::string> ThemeChain() const;

private:
	std::optional<IconFile> FindInTheme(const std::string& theme,
	                                    const std::vector<std::string>& names, int32 size) const;

	std::string fTheme;
	std::vector<std::string> fThemeFolders;
	std::vector<std::string> fFallbackFolders;
};

// The user's icon theme name as FromEnvironment chooses it.
std::string UserIconThemeName(const std::vector<std::string>& themeFolders);

} // namespace kit
