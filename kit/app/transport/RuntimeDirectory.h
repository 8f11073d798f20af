// The per-user directory where running kit applications keep their sockets,
// their registration files and their launch locks:
//   $XDG_RUNTIME_DIR/kit                  normally;
//   $XDG_CACHE_HOME/kit-runtime (or ~/.cache/kit-runtime)
//                                         when XDG_RUNTIME_DIR is unset, with a
//                                         warning on standard error.
// The directory is made with mode 0700; one that belongs to another user,
// or that is not a real directory (a symbolic link, a plain file), is
// refused, and `problem` (when given) says which directory and why in words
// for a person.
//
// Threads: any thread. The path is worked out anew on each call (tests change
// the environment), which costs a mkdir and an lstat.
#pragma once

#include <string>

#include "SupportDefs.h"

namespace kit::transport {

status_t RuntimeDirectory(std::string* path, std::string* problem = nullptr);

} // namespace kit::transport
