// The installed applications, as the desktop knows them: desktop entries in
// the XDG applications directories ($XDG_DATA_HOME/applications first, then
// those of $XDG_DATA_DIRS; an entry shadows one of the same desktop-file id
// further down), read with GIO. A kit application names its signature in its
// entry with our key X-Kit-Signature:
//
//   [Desktop Entry]
//   Type=Application
//   Name=Bellwether
//   Exec=/usr/bin/Bellwether
//   X-Kit-Signature=application/x-vnd.orrery.Bellwether
//
// The default application of a document comes from its MIME type (the shared
// MIME database, by name and content) and mimeapps.list, through GIO. This is
// the kit's one reader of desktop entries: the file manager's icons (the Icon
// of an application) come from here too.
//
// Threads: any thread; each call reads the directories anew, so an entry
// installed a moment ago is found.
#pragma once

#include <optional>
#include <string>

namespace kit::roster {

struct AppEntry {
	std::string desktopFile; // the entry's path; empty for a bare program
	std::string executable;  // absolute path of the program it starts
	std::string exec;        // its Exec line
	std::string signature;   // X-Kit-Signature; empty for other programs
	std::string name;
	std::string icon;
	std::string id;        // the desktop-file id ("org.gnome.Evolution.desktop")
	bool terminal = false; // Terminal=true: runs inside a terminal emulator

	bool IsKitApplication() const { return !signature.empty(); }
};

// The installed application that declares `signature` (compared without
// regard to case).
std::optional<AppEntry> FindInstalledApp(const std::string& signature);
// The installed kit application whose program is `executable`.
std::optional<AppEntry> FindInstalledAppFor(const std::string& executable);
// Any installed application (kit or not) whose program is `executable`.
std::optional<AppEntry> FindInstalledProgram(const std::string& executable);
// The installed application with the desktop-file id `id` (with or without
// its ".desktop"), as the desktop would find it.
std::optional<AppEntry> FindDesktopApp(const std::string& id);
// The application entry in the file at `path`: nothing when it is no
// application, is hidden, or its TryExec program is missing.
std::optional<AppEntry> ReadDesktopEntry(const std::string& path);
// The Icon of the desktop entry in the file at `path`, of whatever type and
// whether or not its program is installed (what a file manager shows for
// the entry); empty when it names none.
std::string DesktopEntryIcon(const std::string& path);
// The default application for the file at `path`; `contentType` receives the
// file's MIME type (also when no application is found).
std::optional<AppEntry> DefaultAppForFile(const std::string& path, std::string* contentType);

} // namespace kit::roster
