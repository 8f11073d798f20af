// Icons of files and rescaled bitmaps for the notices. ReadNodeIcon gives
// the icon that the file manager shows for a file, folder or application;
// rescale_bitmap makes a resized copy of a bitmap by nearest-neighbour
// sampling. Both return a new bitmap that the caller owns and deletes, and
// neither changes its input.
//
// Threads: reentrant; used in the notification window's thread.
#pragma once

#include <SupportDefs.h>

class BBitmap;

// The icon of the entry at `path`, `size` pixels or the closest size the
// file manager has; the link at `path` is followed when `followLink` is
// set. NULL when there is no icon for it.
BBitmap* ReadNodeIcon(const char* path, int32 size, bool followLink);

// A copy of `source` scaled to `width` × `height` pixels in the source's
// colour space; a height of 0 or less keeps the source's aspect ratio.
// NULL for a NULL or invalid source. A width of 0 or less (or a size the
// kit cannot allocate) gives an invalid bitmap with no pixels copied.
BBitmap* rescale_bitmap(const BBitmap* source, int32 width, int32 height);
