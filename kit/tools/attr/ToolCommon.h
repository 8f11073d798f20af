// What the four attribute tools share: printing an error in the tools'
// one format ("tool: file: what went wrong") and the usage lines.
#pragma once

#include <string>

#include "SupportDefs.h"

namespace kit::tools {

// Writes "<tool>: <subject>: <text>\n" (or "<tool>: <text>\n" without a
// subject) to standard error.
void Complain(const char* tool, const char* subject, const std::string& text);

// The text of a kit status for a person.
std::string StatusText(status_t status);

// The names of the types, comma-separated, for usage texts.
std::string TypeList();

} // namespace kit::tools
