/*
 * Pango marks the line-break opportunities in the valid UTF-8 prefix, and a walk over neighbouring
 * characters keeps those with a listed script on at least one side.
 */
#include "ScriptBreaks.h"

#include <glib.h>
#include <pango/pango.h>

namespace Bellwether {

namespace {

// Punctuation shared between scripts, such as the ideographic full stop, is "common" to GLib and
// gives false here; a break beside it needs the other neighbour to qualify.
bool WrittenWithoutSpaces(gunichar c)
{
	switch (g_unichar_get_script(c)) {
		case G_UNICODE_SCRIPT_HAN:
		case G_UNICODE_SCRIPT_HIRAGANA:
		case G_UNICODE_SCRIPT_KATAKANA:
		case G_UNICODE_SCRIPT_HANGUL:
		case G_UNICODE_SCRIPT_THAI:
			return true;
		default:
			return false;
	}
}

bool HasNonAscii(const std::string& text)
{
	for (unsigned char c : text) {
		if (c >= 0x80)
			return true;
	}
	return false;
}

} // namespace

std::vector<size_t> ScriptBreakOffsets(const std::string& text)
{
	std::vector<size_t> offsets;
	// Plain ASCII holds none of these scripts.
	if (!HasNonAscii(text))
		return offsets;
	// The result can be ignored: validEnd is set either way, to the first bad byte or to the end.
	const gchar* validEnd = NULL;
	g_utf8_validate(text.data(), static_cast<gssize>(text.size()), &validEnd);
	const int length = static_cast<int>(validEnd - text.data());
	const glong characters = g_utf8_strlen(text.data(), length);
	if (characters < 2)
		return offsets;

	// Pango wants one entry more than there are characters, for the position after the last.
	std::vector<PangoLogAttr> attrs(static_cast<size_t>(characters) + 1);
	pango_get_log_attrs(text.data(), length, -1, pango_language_from_string("und"), attrs.data(),
	                    static_cast<int>(attrs.size()));

	const gchar* previous = text.data();
	const gchar* at = g_utf8_next_char(previous);
	// attrs counts characters but offsets count bytes, so i and at must advance together: in "中文",
	// i = 1 goes with byte 3.
	for (glong i = 1; i < characters; i++) {
		const gunichar before = g_utf8_get_char(previous);
		const gunichar here = g_utf8_get_char(at);
		if (attrs[i].is_line_break && before != ' ' && before != '\n' &&
		    (WrittenWithoutSpaces(before) || WrittenWithoutSpaces(here)))
			offsets.push_back(static_cast<size_t>(at - text.data()));
		previous = at;
		at = g_utf8_next_char(at);
	}
	return offsets;
}

} // namespace Bellwether
