// The parsed "index.theme" file of a freedesktop icon theme: the theme's
// parents and its icon directories with the sizes each one serves. Parsing
// is a pure function of the text, which comes from outside (any user can
// install a theme) and is therefore bounded: at most kMaxThemeDirectories
// directories and kMaxThemeParents parents are kept; malformed lines and
// directories without a valid size are skipped.
//
// Threads: plain values; ParseIconThemeIndex is reentrant.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "SupportDefs.h"

namespace kit {

constexpr size_t kMaxThemeIndexBytes = 1024 * 1024;
constexpr size_t kMaxThemeDirectories = 4096;
constexpr size_t kMaxThemeParents = 32;
constexpr int32 kMaxThemeIconSize = 4096; // pixels; larger sizes are refused

struct IconThemeDirectory {
	enum class Type { Fixed, Scalable, Threshold };

	std::string path; // relative to the theme's folder, e.g. "48x48/mimetypes"
	int32 size = 0;
	int32 scale = 1;
	int32 minSize = 0;
	int32 maxSize = 0;
	int32 threshold = 2;
	Type type = Type::Threshold;

	// Whether icons here are meant for `wanted` pixels.
	bool MatchesSize(int32 wanted) const;
	// How far the directory's sizes lie from `wanted` (0 when it matches).
	int32 SizeDistance(int32 wanted) const;
};

struct IconThemeIndex {
	std::string name;
	std::vector<std::string> inherits;
	std::vector<IconThemeDirectory> directories;
};

// Parses the text of an index.theme file. False when it has no
// "[Icon Theme]" group; `index` then holds nothing.
bool ParseIconThemeIndex(std::string_view text, IconThemeIndex* index);

} // namespace kit
