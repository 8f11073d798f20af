#include "NoticeText.h"

#include <string_view>

namespace Bellwether {

namespace {

bool IsContinuationByte(char c)
{
	return (static_cast<unsigned char>(c) & 0xc0) == 0x80;
}

} // namespace

BString CutText(const char* text, size_t limit, size_t tabBytes)
{
	if (text == NULL)
		return BString();
	std::string_view whole(text);
	size_t end = 0;
	size_t counted = 0;
	while (end < whole.size()) {
		const size_t cost = whole[end] == '\t' ? tabBytes : 1;
		if (counted + cost > limit)
			break;
		counted += cost;
		end++;
	}
	if (end == whole.size())
		return BString(whole);
	// Not in the middle of a character: back up to the start of the one
	// that did not fit whole.
	while (end > 0 && IsContinuationByte(whole[end]))
		end--;
	return BString(whole.substr(0, end));
}

} // namespace Bellwether
