// SignalCleanup: removes this application's socket and registration files
// (TeamRegistry.h) when the process is ended by SIGTERM or SIGINT, which
// would otherwise leave them behind until another application notices that
// they are stale. After removing them the signal takes its default course,
// so the process still ends by that signal.
//
// Only signals whose disposition is the default are taken over: a program
// that handles SIGINT itself keeps its handler.
//
// Threads: Arm and Disarm from any thread, not concurrently with each other
// (the transport calls them under its own lock). The handler only unlinks.
#pragma once

#include <string>

namespace kit::transport {

namespace SignalCleanup {
// Remembers the two files and installs the handlers (once per process).
void Arm(const std::string& socketPath, const std::string& teamPath);
// Forgets them (the application removes them itself as it stops).
void Disarm();
// Removes them now, as the handler would (the process ends otherwise).
void RemoveNow();
} // namespace SignalCleanup

} // namespace kit::transport
