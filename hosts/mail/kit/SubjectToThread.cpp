// The thread subject: what is left of a subject once the prefixes that
// replies, forwards and mailing lists add are gone.
#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>

#include "MailUtilities.h"

namespace {

// Reply and forward prefixes in the languages mail programs commonly use,
// each followed by an optional count and a colon.
constexpr const char* kPrefixes[] = {"re", "fwd", "fw", "aw", "wg", "sv", "vs", "antw"};

size_t SkipSpaces(const std::string& text, size_t at)
{
	while (at < text.size() && isspace(static_cast<unsigned char>(text[at])))
		at++;
	return at;
}

// The length of a reply or forward prefix at the start of `text` ("Re:",
// "Re[3]:", "Re^2:", "Fwd :"), or 0.
size_t PrefixLength(const std::string& text)
{
	for (const char* prefix : kPrefixes) {
		size_t length = strlen(prefix);
		if (text.size() < length || strncasecmp(text.c_str(), prefix, length) != 0)
			continue;
		size_t at = length;
		if (at < text.size() && (text[at] == '[' || text[at] == '(')) {
			char close = text[at] == '[' ? ']' : ')';
			size_t end = at + 1;
			while (end < text.size() && isdigit(static_cast<unsigned char>(text[end])))
				end++;
			if (end == at + 1 || end >= text.size() || text[end] != close)
				continue;
			at = end + 1;
		} else if (at < text.size() && text[at] == '^') {
			size_t end = at + 1;
			while (end < text.size() && isdigit(static_cast<unsigned char>(text[end])))
				end++;
			if (end == at + 1)
				continue;
			at = end;
		}
		at = SkipSpaces(text, at);
		if (at < text.size() && text[at] == ':')
			return at + 1;
	}
	return 0;
}

// The length of a bracketed list tag at the start of `text` ("[list] "), or 0.
size_t TagLength(const std::string& text)
{
	if (text.empty() || text[0] != '[')
		return 0;
	size_t close = text.find(']');
	return close == std::string::npos ? 0 : close + 1;
}

} // namespace

void SubjectToThread(BString& subject)
{
	std::string text = subject.Str();
	for (;;) {
		text.erase(0, SkipSpaces(text, 0));
		size_t strip = PrefixLength(text);
		if (strip == 0)
			strip = TagLength(text);
		if (strip == 0)
			break;
		text.erase(0, strip);
	}
	while (!text.empty() && isspace(static_cast<unsigned char>(text.back())))
		text.pop_back();
	subject = text.c_str();
}
