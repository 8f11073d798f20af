// The terminal emulator that runs a desktop entry with Terminal=true (vim,
// nano, mutt ...): the user's $TERMINAL, else Debian's x-terminal-emulator
// alternative, else the first installed of a short list of common ones.
// Each is given the program's argument vector after its own "run this"
// option, never a shell command line.
//
// Threads: plain functions.
#pragma once

#include <string>
#include <vector>

namespace kit::roster {

// The words to put before a command so that it runs in a terminal; empty
// when no terminal emulator is installed.
std::vector<std::string> TerminalPrefix();

} // namespace kit::roster
