// Reading a whole file that a path from outside names (an image, a desktop
// entry, a theme index). Only a regular file of at most `limit` bytes is
// read; directories, FIFOs and devices are refused, so such a path can make
// the reader neither block nor read without end.
//
// Threads: reentrant.
#pragma once

#include <cstddef>
#include <vector>

#include "SupportDefs.h"

namespace kit {

bool ReadRegularFile(const char* path, size_t limit, std::vector<uint8>* bytes);

} // namespace kit
