// kit::FontNames: the family and style names of a font, kept once per
// distinct pair for the life of the process. A BFont (every view's drawing
// state holds one, and so does every laid-out line of text) points to its
// pair instead of carrying both names, 128 bytes, in every copy.
//
// Threads: Of may be called from any thread (the table is locked inside);
// a record never changes and never goes away.
#pragma once

#include "Font.h"

namespace kit {

struct FontNames {
	font_family family;
	font_style style;

	// The record of the pair: each name cut to its length limit, NULL
	// counting as empty. Never NULL.
	static const FontNames* Of(const char* family, const char* style);
};

} // namespace kit
