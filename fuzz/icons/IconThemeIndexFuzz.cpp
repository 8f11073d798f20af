// index.theme text from an untrusted theme: parsing, then the size rules
// of every directory it yields.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "IconThemeIndex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	kit::IconThemeIndex index;
	if (!kit::ParseIconThemeIndex(std::string_view(reinterpret_cast<const char*>(data), size),
	                              &index))
		return 0;
	for (const kit::IconThemeDirectory& directory : index.directories) {
		for (int32 wanted : {1, 16, 48, 4096})
			(void)(directory.MatchesSize(wanted) + directory.SizeDistance(wanted));
	}
	return 0;
}
