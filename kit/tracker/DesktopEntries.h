// Desktop entries (".desktop" files) as the file manager's icons need them:
// the Icon of an entry, and the entry that starts a given program. The
// applications folders are those of the XDG data directories
// ($XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS).
//
// Threads: any thread. The table of programs to icons is cached
// process-wide (guarded by a mutex) and rebuilt when an applications
// folder changes.
#pragma once

#include <string>
#include <string_view>

namespace kit {

// The "Icon" key of the entry's [Desktop Entry] group; empty when none.
std::string DesktopEntryIcon(const std::string& desktopFile);

// The Icon of the first desktop entry whose Exec (or TryExec) starts the
// program at `executable` (compared after resolving links, and through
// $PATH for a bare program name); empty when no entry does.
std::string ApplicationIcon(const std::string& executable);

// The program word of an Exec value: the first word, with its quoting
// undone ("\"/opt/my app/run\" %U" gives /opt/my app/run).
std::string ExecProgram(std::string_view exec);

} // namespace kit
