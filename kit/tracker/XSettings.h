// XSETTINGS, the settings an X session's settings manager publishes on the
// _XSETTINGS_SETTINGS property of the owner of the selection _XSETTINGS_S<n>
// (the freedesktop XSETTINGS protocol). The kit reads one string value from
// it over a short connection of its own to $DISPLAY.
//
// Threads: any thread; ReadXSettingsString blocks while it talks to the X
// server (a few round trips).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kit {

// The string setting `name` from the bytes of a _XSETTINGS_SETTINGS
// property; nothing when it is missing, not a string, or the bytes are
// malformed (they come from another client and are checked throughout).
std::optional<std::string> ParseXSettingsString(std::span<const uint8_t> property,
                                                std::string_view name);

// The string setting `name` of the default screen of $DISPLAY; nothing
// without a display or settings manager.
std::optional<std::string> ReadXSettingsString(std::string_view name);

} // namespace kit
