// Shrinking an icon image with an area-averaging (box) filter: every target
// pixel is the mean of the source pixels it covers, weighted by how much of
// each it covers, with colours weighted by their alpha so that transparent
// pixels do not darken the edges. Thin lines at any angle survive the
// shrink (as fainter lines) instead of vanishing between sampled pixels.
//
// Threads: a pure function.
#pragma once

#include "ImageDecoder.h"

namespace kit {

// `source` in straight BGRA, scaled to `width` × `height` (each at least 1
// and at most the source's).
DecodedImage ShrinkImage(const DecodedImage& source, uint32 width, uint32 height);

} // namespace kit
