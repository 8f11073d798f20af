// Icons the kit draws itself, for a system without any icon theme: a
// folder, a program, a text document and a plain document. B_RGBA32, any
// edge length.
//
// Threads: reentrant.
#pragma once

#include <memory>

#include "SupportDefs.h"

class BBitmap;

namespace kit {

enum class EntryKind { Folder, Executable, Text, Generic };

std::unique_ptr<BBitmap> MakeBuiltinIcon(EntryKind kind, int32 size);

} // namespace kit
