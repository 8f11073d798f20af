// IconLookup finds the file of a named icon in the freedesktop icon themes:
// the chosen theme, its parents (Inherits, depth first), then "hicolor",
// then the plain fallback folders (pixmaps). Within a theme it takes an
// icon of exactly the wanted size if there is one, else the one whose size
// is closest (a larger one over a smaller, a scalable one over both).
// PNG, SVG and XPM files are considered, in that order.
//
// FromEnvironment follows the user's theme (UserIconTheme.h); the theme
// folders are ~/.icons and the "icons" folders of the XDG data directories.
// An IconLookup is a cheap value: what the themes hold is kept once for the
// process in IconThemeStore, so a warm Find makes no system call.
//
// Threads: any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "SupportDefs.h"
#include "UserIconTheme.h"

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
	// Both with IconThemeStore's mutex held.
	std::vector<std::string> ThemeChainLocked(bigtime_t now) const;
	std::optional<IconFile> FindInTheme(const std::string& theme,
	                                    const std::vector<std::string>& names, int32 size,
	                                    bigtime_t now) const;

	std::string fTheme;
	std::vector<std::string> fThemeFolders;
	std::vector<std::string> fFallbackFolders;
};

} // namespace kit
