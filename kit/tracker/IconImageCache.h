// Icon files read into bitmaps, kept for the process so that showing the
// same file icon again costs neither a read nor a decode. An SVG is drawn
// at the wanted width; a PNG (or any other bitmap format) or XPM larger than
// the wanted width is shrunk to it with an area-averaging filter (its
// aspect ratio kept); a smaller one is kept at its own size, for the caller
// to enlarge. A file is looked at again (one stat) at most every
// kRecheckInterval and read anew when it changed.
//
// Threads: any thread (guarded by a mutex); the bitmaps handed out are
// shared and never changed.
#pragma once

#include <memory>
#include <string>

#include "SupportDefs.h"

class BBitmap;

namespace kit {

// The icon in `path` for `size` pixels, or nullptr when the file cannot be
// read as an image.
std::shared_ptr<const BBitmap> LoadIconImage(const std::string& path, int32 size);

} // namespace kit
