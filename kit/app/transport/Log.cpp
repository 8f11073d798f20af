#include "Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

namespace kit::transport {

namespace {

void WriteLine(const char* format, va_list arguments)
{
	char line[512];
	vsnprintf(line, sizeof(line), format, arguments);
	// One write per line, so that lines of several threads do not interleave.
	fprintf(stderr, "kit: %s\n", line);
}

} // namespace

void Log(const char* format, ...)
{
	va_list arguments;
	va_start(arguments, format);
	WriteLine(format, arguments);
	va_end(arguments);
}

void LogOnce(std::string_view key, const char* format, ...)
{
	static std::mutex mutex;
	static std::set<std::string, std::less<>> seen;
	{
		std::lock_guard lock(mutex);
		if (!seen.emplace(key).second)
			return;
	}
	va_list arguments;
	va_start(arguments, format);
	WriteLine(format, arguments);
	va_end(arguments);
}

} // namespace kit::transport
