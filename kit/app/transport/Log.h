// One-line diagnostics of the transport and the roster on standard error,
// each prefixed with "kit: ". LogOnce prints a line only the first time its
// key is seen in this process, for events a hostile peer could repeat
// without end (a refused peer connecting in a loop).
//
// Threads: any thread.
#pragma once

#include <string_view>

namespace kit::transport {

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogOnce(std::string_view key, const char* format, ...) __attribute__((format(printf, 2, 3)));

} // namespace kit::transport
