// The value types of the attribute tools (addattr, catattr, listattr,
// rmattr): their names on the command line, how a value given as text is
// turned into an attribute's bytes, and how an attribute's bytes are shown
// in its type. Pure functions; any thread.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "SupportDefs.h"

namespace kit::tools {

struct AttrType {
	const char* name; // as given to -t and shown by listattr/catattr
	type_code code;
	size_t size; // bytes of a number; 0 for text and raw data
};

// The types a person can name, in the order the usage lists them.
std::span<const AttrType> AttrTypes();

const AttrType* TypeByName(const char* name);
const AttrType* TypeByCode(type_code code);

// The name of a type for display: the table's name, else the four
// characters in quotes when they are printable ("'Zeta'"), else hex.
std::string TypeLabel(type_code code);

// The bytes of `text` as a value of `type`, or nullopt with `error` set to
// a sentence for the user. Strings are stored with their null byte, as
// programs of the platform expect; raw data is given in hex digits.
std::optional<std::vector<uint8>> ParseValue(const AttrType& type, const std::string& text,
                                             std::string* error);

// The value as text in its type (a float as a float). A number whose size
// does not match its type, and every type the tools do not know, shows as
// hex digits.
std::string FormatValue(type_code code, std::span<const uint8> bytes);

} // namespace kit::tools
