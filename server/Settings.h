// The settings file of the server: where it lies, its four attributes with
// their type codes and defaults. InfoWindow reads, repairs and watches it
// (InfoWindowSettings.cpp). Plain constants.
#pragma once

#include <SupportDefs.h>

// Relative to the user settings directory.
inline constexpr const char* kSettingsPath = "Orrery/Bellwether/settings";

inline constexpr const char* kWidthName = "windowWidth";    // B_FLOAT_TYPE, 4 bytes
inline constexpr const char* kIconName = "iconSize";        // B_INT16_TYPE, 2 bytes
inline constexpr const char* kTimeoutName = "displayTime";  // B_INT32_TYPE, 4 bytes
inline constexpr const char* kLayoutName = "titlePosition"; // B_INT16_TYPE, 2 bytes

inline constexpr float kDefaultWidth = 300.0f;
inline constexpr int16 kDefaultIconSize = 16;
inline constexpr int32 kDefaultDisplayTime = 10; // seconds
inline constexpr int16 kDefaultLayout = 0;

// The values the server takes. A value outside them, or an attribute of
// another type or size, is repaired as a missing one is: the default,
// written back. A zero-length attribute keeps the default unwritten.
inline constexpr float kMinWidth = 64.0f;     // pixels
inline constexpr float kMaxWidth = 8192.0f;   // pixels
inline constexpr int16 kMinIconSize = 8;      // pixels; the overlay icon gets a quarter
inline constexpr int16 kMaxIconSize = 512;    // pixels
inline constexpr int32 kMinDisplayTime = 1;   // seconds
inline constexpr int32 kMaxDisplayTime = 86400; // seconds: a day
inline constexpr int32 kMaxLayout = 1;        // 0: heading at the left edge; 1: beside the icon
