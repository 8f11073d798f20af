// The body markup of freedesktop notices made plain text. The tags a
// notifying program may use (<b>, <i>, <u>, <a href=...>, <img alt=...>)
// and any other well-formed tag are dropped, keeping the text between them;
// an <img> gives its "alt" text. The entities &amp; &lt; &gt; &quot; &apos;
// and numeric ones (&#38; &#x26;) become their characters. Markup that is
// not well formed (a '<' that opens no tag, an '&' that starts no known
// entity) stays as the text it is. Nothing here hands text to Pango.
//
// Also: cutting a text to a byte length without splitting a UTF-8 sequence.
//
// Threads: plain functions; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace notifyd {

std::string PlainTextFromMarkup(std::string_view markup);

// `text` cut to at most `maxBytes` bytes, ending "…" when it was cut. The
// cut falls on a character boundary.
std::string CutText(std::string_view text, size_t maxBytes);

} // namespace notifyd
