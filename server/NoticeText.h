// The most text one notice keeps: what bounds the cost of laying out,
// drawing and holding a notice whatever a sender puts in its message. The
// body is cut to the 32,767 bytes the layout is made for, counted after tab
// expansion (a tab lays out as four spaces); the title and the application
// name, each one heading line, to a length no panel could show. Cuts fall
// on a UTF-8 character boundary, so a cut text is still valid UTF-8 when
// the text was. Pure functions: any thread.
#pragma once

#include <cstddef>

#include <String.h>

namespace Bellwether {

inline constexpr size_t kMaxBodyBytes = 32767; // after tab expansion
inline constexpr size_t kMaxTitleBytes = 1024;
inline constexpr size_t kMaxAppBytes = 256;

// `text` (null: empty) cut to at most `limit` bytes, where a tab counts as
// `tabBytes`.
BString CutText(const char* text, size_t limit, size_t tabBytes = 1);

inline BString CutBody(const char* text)
{
	return CutText(text, kMaxBodyBytes, 4);
}

} // namespace Bellwether
