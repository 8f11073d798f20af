// The name of the icon theme the user chose, found the way the toolkits
// find it:
//   1. $KIT_ICON_THEME, the kit's own override;
//   2. on X11 ($DISPLAY set), the XSETTINGS value Net/IconThemeName, which
//      GTK and Qt follow and the session's settings daemon keeps current;
//   3. the user's GSettings value org.gnome.desktop.interface icon-theme
//      (only when the user set one, and only inside a session with a bus or
//      with $GSETTINGS_BACKEND set);
//   4. gtk-icon-theme-name in GTK's settings.ini files (the user's GTK 4
//      and GTK 3 ones, then the system's);
//   5. Adwaita when it is installed, else hicolor.
// The answer is kept and found again at most every kRecheckInterval, so a
// lookup on the window's thread does not read settings files each time.
//
// Threads: any thread (a process-wide cache guarded by a mutex).
#pragma once

#include <string>
#include <vector>

namespace kit {

std::string UserIconThemeName(const std::vector<std::string>& themeFolders);

} // namespace kit
