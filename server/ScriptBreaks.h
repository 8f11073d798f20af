// ScriptBreaks: where the body of a notice may also break besides its break
// characters: between the characters of scripts written without spaces
// (Han ideographs, kana, Hangul syllables, Thai), at the line-break
// opportunities Unicode's line-breaking rules give there, as Pango finds
// them (pango_get_log_attrs; Thai with its dictionary). Text of other
// scripts gets no opportunity here, so it breaks only at its break
// characters. Pure computation: any thread.
#pragma once

#include <string>
#include <vector>

namespace Bellwether {

// The byte offsets into `text` (UTF-8) in front of which a line may start,
// in order. Only the valid UTF-8 prefix of the text is looked at; an
// offset is never 0 and never that of a character after a space or a
// newline (those break at their own character).
std::vector<size_t> ScriptBreakOffsets(const std::string& text);

} // namespace Bellwether
