// Trim: a text without the white space (space, tab, CR, LF, vertical tab,
// form feed) at its two ends, as the kit's line-based file readers and the
// header parsers take their values. The result views `text`.
//
// Threads: any thread.
#pragma once

#include <string_view>

namespace kit {

inline std::string_view Trim(std::string_view text)
{
	constexpr std::string_view kSpace = " \t\r\n\v\f";
	const size_t start = text.find_first_not_of(kSpace);
	if (start == std::string_view::npos)
		return {};
	return text.substr(start, text.find_last_not_of(kSpace) - start + 1);
}

} // namespace kit
