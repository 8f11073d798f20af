// Feeds outside text to the date parser: any text gives a time or -1, and
// the same text always gives the same answer.
#include <cstdlib>
#include <string>

#include <MailUtilities.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string text(reinterpret_cast<const char*>(data), size);
	time_t first = ParseDateWithTimeZone(text.c_str());
	if (ParseDateWithTimeZone(text.c_str()) != first)
		abort();
	return 0;
}
