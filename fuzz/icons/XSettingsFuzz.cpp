// A _XSETTINGS_SETTINGS property from another X client: parsed for the
// icon theme's name.
#include <cstddef>
#include <cstdint>
#include <span>

#include "XSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	auto theme = kit::ParseXSettingsString(std::span<const uint8_t>(data, size),
	                                       "Net/IconThemeName");
	return theme && theme->size() == size_t(-1);
}
