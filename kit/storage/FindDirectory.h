// find_directory: the well-known directories of the user and of the system,
// mapped onto the XDG base directories of freedesktop.org. A relative value
// in an XDG variable is ignored, as the base directory rules require, and
// the default is used instead. Directories are created (with every missing
// level, mode 0700 for the user's own) only when the caller asks.
//
// Threads: any thread; reads the environment at every call.
#pragma once

#include <sys/types.h>

#include "SupportDefs.h"

class BPath;
class BVolume;

enum directory_which {
	B_USER_DIRECTORY = 3000,     // $HOME
	B_USER_SETTINGS_DIRECTORY,   // $XDG_CONFIG_HOME, default ~/.config
	B_USER_CONFIG_DIRECTORY,     // the same as the settings directory
	B_USER_DATA_DIRECTORY,       // $XDG_DATA_HOME, default ~/.local/share
	B_USER_CACHE_DIRECTORY,      // $XDG_CACHE_HOME, default ~/.cache
	B_USER_STATE_DIRECTORY,      // $XDG_STATE_HOME, default ~/.local/state
	B_USER_RUNTIME_DIRECTORY,    // $XDG_RUNTIME_DIR; an error when unset
	B_USER_ADDONS_DIRECTORY,     // $XDG_DATA_HOME/kit/add-ons
	B_DESKTOP_DIRECTORY,         // ~/Desktop
	B_TRASH_DIRECTORY,           // $XDG_DATA_HOME/Trash/files (freedesktop trash)
	B_SYSTEM_DATA_DIRECTORY,     // first absolute entry of $XDG_DATA_DIRS, default /usr/share
	B_SYSTEM_SETTINGS_DIRECTORY, // first absolute entry of $XDG_CONFIG_DIRS, default /etc/xdg
	B_SYSTEM_TEMP_DIRECTORY,     // $TMPDIR when absolute, else /tmp
};

// Sets `path` to the directory. With `createIt` the directory is created
// when missing. `volume` is accepted for the platform's signature and must
// be NULL (there is one name space on Linux). Returns B_OK, B_BAD_VALUE, or
// the error of creating the directory.
status_t find_directory(directory_which which, BPath* path, bool createIt = false,
                        BVolume* volume = NULL);

// The same into a character buffer of `length` bytes (B_BUFFER_OVERFLOW
// when the path does not fit). `volume` is ignored.
status_t find_directory(directory_which which, dev_t volume, bool createIt, char* returnedPath,
                        int32 length);

// Creates `path` and every missing directory above it with `mode` (less the
// umask). B_OK when it exists as a directory already; B_NOT_A_DIRECTORY
// when a level exists and is something else.
status_t create_directory(const char* path, mode_t mode);
