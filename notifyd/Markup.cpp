// The markup converter: one pass over the bytes. A '<' starts a tag only
// when a whole tag follows (a name, attributes with quoted or bare values,
// an optional '/', then '>'); an '&' starts an entity only when a known name
// or a valid code point and ';' follow. Anything else is copied as it is.
#include "Markup.h"

#include <cctype>
#include <cstdint>
#include <optional>

namespace notifyd {

namespace {

bool IsNameStart(char c)
{
	return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

bool IsNameChar(char c)
{
	return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_' || c == ':';
}

bool IsSpace(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void AppendUtf8(uint32_t code, std::string* out)
{
	if (code < 0x80) {
		*out += static_cast<char>(code);
	} else if (code < 0x800) {
		*out += static_cast<char>(0xc0 | (code >> 6));
		*out += static_cast<char>(0x80 | (code & 0x3f));
	} else if (code < 0x10000) {
		*out += static_cast<char>(0xe0 | (code >> 12));
		*out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
		*out += static_cast<char>(0x80 | (code & 0x3f));
	} else {
		*out += static_cast<char>(0xf0 | (code >> 18));
		*out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
		*out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
		*out += static_cast<char>(0x80 | (code & 0x3f));
	}
}

// The entity at the start of `text` (which begins with '&'): its length
// and what it stands for, or nothing when it is no entity.
std::optional<size_t> DecodeEntity(std::string_view text, std::string* out)
{
	const size_t end = text.find(';');
	if (end == std::string_view::npos || end > 12)
		return std::nullopt;
	const std::string_view name = text.substr(1, end - 1);
	static constexpr struct {
		std::string_view name;
		char value;
	} kNamed[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
	for (const auto& entity : kNamed) {
		if (name == entity.name) {
			*out += entity.value;
			return end + 1;
		}
	}
	if (name.size() < 2 || name[0] != '#')
		return std::nullopt;
	const bool hex = name[1] == 'x' || name[1] == 'X';
	const std::string_view digits = name.substr(hex ? 2 : 1);
	if (digits.empty())
		return std::nullopt;
	uint32_t code = 0;
	for (char c : digits) {
		int digit;
		if (c >= '0' && c <= '9')
			digit = c - '0';
		else if (hex && c >= 'a' && c <= 'f')
			digit = c - 'a' + 10;
		else if (hex && c >= 'A' && c <= 'F')
			digit = c - 'A' + 10;
		else
			return std::nullopt;
		code = code * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
		if (code > 0x10ffff)
			return std::nullopt;
	}
	// No NUL and no UTF-16 surrogate halves: neither is a character.
	if (code == 0 || (code >= 0xd800 && code <= 0xdfff))
		return std::nullopt;
	AppendUtf8(code, out);
	return end + 1;
}

// The tag at the start of `text` (which begins with '<'): its length, with
// its name and its "alt" attribute's raw value, or nothing when no whole
// tag follows.
std::optional<size_t> ParseTag(std::string_view text, std::string* name, std::string* alt)
{
	size_t i = 1;
	if (i < text.size() && text[i] == '/')
		i++;
	if (i >= text.size() || !IsNameStart(text[i]))
		return std::nullopt;
	const size_t nameStart = i;
	while (i < text.size() && IsNameChar(text[i]))
		i++;
	name->assign(text.substr(nameStart, i - nameStart));
	for (char& c : *name)
		c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

	while (i < text.size()) {
		const size_t before = i;
		while (i < text.size() && IsSpace(text[i]))
			i++;
		if (i >= text.size())
			return std::nullopt;
		if (text[i] == '>')
			return i + 1;
		if (text[i] == '/') {
			if (i + 1 < text.size() && text[i + 1] == '>')
				return i + 2;
			return std::nullopt;
		}
		if (i == before) // an attribute must follow white space
			return std::nullopt;
		const size_t attrStart = i;
		while (i < text.size() && !IsSpace(text[i]) && text[i] != '=' && text[i] != '>' &&
		       text[i] != '/' && text[i] != '<' && text[i] != '"' && text[i] != '\'')
			i++;
		if (i == attrStart)
			return std::nullopt;
		std::string attribute(text.substr(attrStart, i - attrStart));
		for (char& c : attribute)
			c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
		if (i < text.size() && text[i] == '=') {
			i++;
			std::string_view value;
			if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
				const size_t close = text.find(text[i], i + 1);
				if (close == std::string_view::npos)
					return std::nullopt;
				value = text.substr(i + 1, close - i - 1);
				i = close + 1;
			} else {
				const size_t valueStart = i;
				while (i < text.size() && !IsSpace(text[i]) && text[i] != '>' && text[i] != '<' &&
				       text[i] != '"' && text[i] != '\'')
					i++;
				if (i == valueStart)
					return std::nullopt;
				value = text.substr(valueStart, i - valueStart);
			}
			if (attribute == "alt")
				alt->assign(value);
		}
	}
	return std::nullopt;
}

// Entities decoded, nothing else touched (for attribute values).
std::string DecodeEntities(std::string_view text)
{
	std::string out;
	for (size_t i = 0; i < text.size();) {
		if (text[i] == '&') {
			if (std::optional<size_t> length = DecodeEntity(text.substr(i), &out)) {
				i += *length;
				continue;
			}
		}
		out += text[i++];
	}
	return out;
}

} // namespace

std::string PlainTextFromMarkup(std::string_view markup)
{
	std::string out;
	out.reserve(markup.size());
	for (size_t i = 0; i < markup.size();) {
		const char c = markup[i];
		if (c == '&') {
			if (std::optional<size_t> length = DecodeEntity(markup.substr(i), &out)) {
				i += *length;
				continue;
			}
		} else if (c == '<') {
			std::string name, alt;
			if (std::optional<size_t> length = ParseTag(markup.substr(i), &name, &alt)) {
				if (name == "img" && markup[i + 1] != '/')
					out += DecodeEntities(alt);
				i += *length;
				continue;
			}
		}
		out += c;
		i++;
	}
	return out;
}

std::string CutText(std::string_view text, size_t maxBytes)
{
	if (text.size() <= maxBytes)
		return std::string(text);
	static constexpr std::string_view kEllipsis = "\xe2\x80\xa6";
	size_t cut = maxBytes > kEllipsis.size() ? maxBytes - kEllipsis.size() : 0;
	// Back up over continuation bytes to the start of a character.
	while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80)
		cut--;
	return std::string(text.substr(0, cut)) + std::string(kEllipsis);
}

} // namespace notifyd
