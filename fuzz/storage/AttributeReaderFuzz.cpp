// Feeds arbitrary bytes to the attribute reader as a stored value (decoding
// the header, then reading at an offset and length taken from the input)
// and as the kernel's list of extended attribute names.
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "AttributeFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::span<const uint8> input(data, size);

	kit::attr::Decoded decoded = kit::attr::Decode(input);
	if (!decoded.foreign && decoded.value.size() + kit::attr::kHeaderSize != size)
		__builtin_trap();

	// Offset and length from the first bytes, so that the fuzzer explores
	// reads before, inside, across and past the end of the value.
	int64_t offset = 0;
	uint16_t length = 0;
	if (size >= 10) {
		memcpy(&offset, data, 8);
		memcpy(&length, data + 8, 2);
	}
	std::vector<uint8> buffer(length);
	size_t copied = kit::attr::CopyOut(decoded.value, offset, buffer.data(), buffer.size());
	if (copied > buffer.size() || copied > decoded.value.size())
		__builtin_trap();

	// Re-encoding a decoded kit value gives the same bytes back.
	if (!decoded.foreign) {
		std::vector<uint8> again = kit::attr::Encode(decoded.type, decoded.value);
		if (again.size() != size || memcmp(again.data(), data, size) != 0)
			__builtin_trap();
	}

	std::span<const char> list(reinterpret_cast<const char*>(data), size);
	for (const std::string& name : kit::attr::UserNames(list)) {
		if (name.empty() || name.size() > size)
			__builtin_trap();
	}
	return 0;
}
