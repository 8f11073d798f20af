// What the four attribute tools share: printing an error in the tools'
// one format ("tool: file: what went wrong") and the usage lines.
#pragma once

#include <cstdio>
#include <string>

#include "SupportDefs.h"

namespace kit::tools {

// Writes "<tool>: <subject>: <text>\n" (or "<tool>: <text>\n" without a
// subject) to standard error.
void Complain(const char* tool, const char* subject, const std::string& text);

// The text of a kit status for a person.
std::string StatusText(status_t status);

// Reads the command line of a tool that takes no options of its own:
// "-h"/"--help" prints the usage on standard output, "--" ends the options,
// any other option or fewer than `operands` operands prints the usage on
// standard error. Returns the index of the first operand, or -1 with
// *exitStatus set (0 or 2) when the tool is to end at once.
int FirstOperand(int argc, char** argv, int operands, void (*usage)(FILE*), int* exitStatus);

// The names of the types, comma-separated, for usage texts.
std::string TypeList();

} // namespace kit::tools
