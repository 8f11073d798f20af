// The command line of `hey`, the kit's scripting client, turned into the
// request it sends:
//
//   hey [--timeout SECONDS] TARGET VERB [PROPERTY [SPECIFIER]]
//       [of PROPERTY [SPECIFIER]]... [to VALUE] [with NAME=VALUE ...]
//
// The words "of", "to", "with" (and "and" between pairs) are keywords. A
// specifier is an index (0), a reverse index (-1 is the last item), a name
// (any other word; literal quotes around it are removed, so '"3"' names "3"),
// or nothing (direct). Specifiers are added innermost first, so the last
// "of PROPERTY" is resolved first, by the application.
//
// Threads: plain functions.
#pragma once

#include <string>
#include <vector>

#include "Message.h"
#include "SupportDefs.h"

namespace kit::hey {

struct HeyCommand {
	bool help = false;
	std::string target; // a signature, a team id or an application's name
	std::string verb;   // as typed
	BMessage request;
	bigtime_t timeout = 10'000'000; // microseconds; B_INFINITE_TIMEOUT for none
};

// Fills `command` from argv[1..argc-1]. On a mistake returns B_BAD_VALUE and
// a one-line explanation in `error`.
status_t ParseHeyCommand(int argc, const char* const* argv, HeyCommand* command,
                         std::string* error);

// Adds `value` (in the typed forms of the usage text) to `message` as
// `name`. Returns B_BAD_VALUE with an explanation for a malformed value.
status_t AddTypedValue(BMessage* message, const char* name, const std::string& value,
                       std::string* error);

// The text of `hey --help`.
const char* HeyUsage();

} // namespace kit::hey
