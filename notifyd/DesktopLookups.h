// What the bridge asks of the desktop for a notice: the file of a named
// icon (through the kit's icon-theme lookup, with the user's theme) and the
// Name of a desktop entry (GIO). Narrow on purpose: the icon lookup's inside
// may change, its entry point stays.
//
// Threads: any thread.
#pragma once

#include <optional>
#include <string>

#include "NoticeBuilder.h"

namespace notifyd {

// Pixels asked of the icon theme; the server scales icons to its own size.
inline constexpr int32 kIconLookupSize = 48;

std::optional<std::string> IconThemeFile(const std::string& name);
std::optional<std::string> DesktopEntryName(const std::string& id);

// Both of the above, as the notice builder takes them.
NoticeLookups DesktopLookups();

} // namespace notifyd
