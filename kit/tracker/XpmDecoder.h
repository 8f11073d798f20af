// XPM images (the third format of icon themes, and still named by many
// desktop entries), decoded by gdk-pixbuf's XPM loader into straight BGRA.
// The bytes are untrusted; images larger than the kit's image limits are
// refused before their pixels are made.
//
// Threads: reentrant.
#pragma once

#include <span>

#include "ImageDecoder.h"

namespace kit {

// Whether the bytes start like an XPM file ("/* XPM */").
bool LooksLikeXpm(std::span<const uint8> bytes);

bool DecodeXpm(std::span<const uint8> bytes, DecodedImage* image);

} // namespace kit
