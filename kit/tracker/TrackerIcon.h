// The file manager's icon of a file system entry (Z::Tracker), as the
// desktop shows it, at (or near) a wanted edge length. The icon comes from
// the first of these that gives one:
//   1. icon attributes on the entry itself: "BEOS:M:STD_ICON" (16 × 16) and
//      "BEOS:L:STD_ICON" (32 × 32), B_CMAP8 pixels in the system colour map,
//      and "KIT:PNG_ICON", a PNG image of any size; the one closest to the
//      wanted size is taken;
//   2. for a program, or a desktop entry (".desktop" file), the Icon of the
//      application's desktop entry (read by the roster's desktop entries);
//   3. the icon of the entry's MIME type (shared MIME database) in the
//      user's freedesktop icon theme, its parents, then hicolor;
//   4. a generic icon for its kind (folder, program, text, other file),
//      from the theme, else one the kit draws.
// The bitmap is as wide as the wanted size when the source is at least as
// large (an SVG is drawn at that size, a larger bitmap shrunk with an
// area-averaging filter); a smaller source keeps its own size (and the
// attribute icons theirs) for the caller to enlarge. NULL only for an entry
// that does not exist. Theme lookups and decoded icon files are kept in
// memory (IconThemeStore, IconImageCache), so a repeated lookup reads
// nothing but the entry itself.
//
// Ownership: the returned bitmap stays the library's. It is valid until the
// calling thread calls GetTrackerIcon again (or ends); copy it to keep it.
//
// Threads: any thread; each thread has its own returned bitmap.
#pragma once

#include "SupportDefs.h"

class BBitmap;
class BEntry;

// Attribute names and types of an entry's own icons.
#define KIT_LARGE_ICON_ATTRIBUTE "BEOS:L:STD_ICON"
#define KIT_MINI_ICON_ATTRIBUTE "BEOS:M:STD_ICON"
#define KIT_PNG_ICON_ATTRIBUTE "KIT:PNG_ICON"
enum : uint32 {
	B_LARGE_ICON_TYPE = 'ICON',
	B_MINI_ICON_TYPE = 'MICN',
	KIT_PNG_ICON_TYPE = 'PNG ',
};

namespace Z::Tracker {

const BBitmap* GetTrackerIcon(const BEntry& entry, int32 size);

} // namespace Z::Tracker
