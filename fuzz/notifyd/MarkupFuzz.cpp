// Any bytes as a notice body: the converter never reads outside them, its
// result is never longer than its input (entities and tags only shrink
// text, except numeric entities, which are at least as long as the UTF-8
// they make), and cutting the result keeps within its limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Markup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string_view markup(reinterpret_cast<const char*>(data), size);
	const std::string plain = notifyd::PlainTextFromMarkup(markup);
	if (plain.size() > markup.size())
		abort();
	const size_t limit = size % 64 + 3;
	if (notifyd::CutText(plain, limit).size() > limit)
		abort();
	return 0;
}
