// How a type code (or a message's `what`) reads to a person: its four
// characters in single quotes when all are printable ASCII ('CSTR'), else
// eight hexadecimal digits (0x00000005). The message dump and the attribute
// tools print type codes alike through it.
//
// Threads: any thread.
#pragma once

#include <string>

#include "SupportDefs.h"

namespace kit {

std::string TypeCodeText(uint32 code);

} // namespace kit
