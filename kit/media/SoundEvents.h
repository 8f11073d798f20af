// SoundEvents: the per-user sound-events file, where programs register
// their event names and a person (or a preferences program) assigns a sound
// to each. The file is $XDG_CONFIG_HOME/kit/sound-events, plain text:
//
//   # comment lines start with "#"
//   Bellwether: Information Message = /home/me/sounds/ding.oga
//   Bellwether: Error Message = dialog-error
//   Bellwether: Progress Message =
//
// One event per line: the name, "=", the sound. Blanks around both are not
// part of them. The sound is the path of a sound file ("~/" stands for the
// home directory), or else the name of a sound of the freedesktop sound
// theme; empty means silence. A name cannot contain "=" or a line break.
// Lines that are not "name = sound" are kept as they are and ignored.
//
// Internal to the kit. Threads: any; processes that register at the same
// time are kept apart by a lock on the file (flock).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "SupportDefs.h"

namespace kit {

class SoundEvents {
public:
	// The file in the user's settings directory.
	static std::string DefaultPath();

	// B_OK when `name` can be an event name of the file.
	static status_t CheckName(const char* name);

	// Adds "name =" unless the event is listed (creating the file and its
	// directory as needed).
	static status_t Register(const std::string& path, const std::string& name);

	// The sound assigned to the event: nullopt when the event is not
	// listed, "" when it has no sound.
	static std::optional<std::string> SoundOf(const std::string& path, const std::string& name);

	// The sound of `name` in the text of a sound-events file, as above.
	static std::optional<std::string> Find(std::string_view text, std::string_view name);

	// Files larger than this are not read (bytes).
	static constexpr size_t kMaxFileSize = 1024 * 1024;
	static constexpr size_t kMaxNameLength = 255; // bytes
};

} // namespace kit
