// Feeds arbitrary text to the sound-events file reader: the first line is
// the event name to look up, the rest is the file.
#include <cstdint>
#include <string_view>

#include "SoundEvents.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string_view input(reinterpret_cast<const char*>(data), size);
	size_t newline = input.find('\n');
	std::string_view name = input.substr(0, newline);
	std::string_view text =
	        newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
	auto sound = kit::SoundEvents::Find(text, name);
	if (sound && sound->size() > text.size())
		__builtin_trap();
	return 0;
}
