// The command lines of a desktop entry's Exec key, with its field codes
// filled in, following freedesktop.org's desktop entry rules for the Exec key:
//   %f  one file path           %F  all file paths, one argument each
//   %u  one file as a URI       %U  all files as URIs
//   %i  "--icon" and the Icon   %c  the Name        %k  the entry's own path
//   %%  a literal '%'; the deprecated %d %D %n %N %v %m are dropped.
// An entry that takes one file (%f, %u) is started once per file. Quoting
// follows the entry's rules (GLib's shell-style word splitting); nothing is
// ever handed to a shell.
//
// Threads: plain functions.
#pragma once

#include <string>
#include <vector>

#include "SupportDefs.h"

namespace kit::roster {

struct ExecContext {
	std::string icon;        // the Icon key, or empty
	std::string name;        // the Name key, or empty
	std::string desktopFile; // where the entry lies, or empty
};

// The argument vectors to start, one per process. Fails with B_BAD_VALUE for
// an Exec line that does not split into words.
status_t ExpandExec(const std::string& exec, const std::vector<std::string>& files,
                    const ExecContext& context, std::vector<std::vector<std::string>>* commands);

} // namespace kit::roster
