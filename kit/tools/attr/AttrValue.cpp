/*
 * Turns typed text into attribute bytes and back, driven by one table of type names, codes and
 * sizes. ParseValue picks a branch by type code, checks the range and copies the number's bytes in
 * host order; FormatValue checks the length against the table before it loads a number. Text and
 * raw data have size 0 in the table and take their own paths. Nothing is kept between calls.
 */
#include "AttrValue.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "TypeCodeText.h"
#include "TypeConstants.h"

namespace kit::tools {

namespace {

// Size 0 marks data of any length. A new number type needs its size here, a place in IsSigned or
// IsUnsigned if it is an integer, and a case in FormatValue.
constexpr AttrType kTypes[] = {
        {"string", B_STRING_TYPE, 0}, {"mime", B_MIME_TYPE, 0},     {"int8", B_INT8_TYPE, 1},
        {"uint8", B_UINT8_TYPE, 1},   {"int16", B_INT16_TYPE, 2},   {"uint16", B_UINT16_TYPE, 2},
        {"int32", B_INT32_TYPE, 4},   {"uint32", B_UINT32_TYPE, 4}, {"int64", B_INT64_TYPE, 8},
        {"uint64", B_UINT64_TYPE, 8}, {"float", B_FLOAT_TYPE, 4},   {"double", B_DOUBLE_TYPE, 8},
        {"bool", B_BOOL_TYPE, 1},     {"raw", B_RAW_TYPE, 0},
};

bool IsSigned(type_code code)
{
	return code == B_INT8_TYPE || code == B_INT16_TYPE || code == B_INT32_TYPE ||
	       code == B_INT64_TYPE;
}

bool IsUnsigned(type_code code)
{
	return code == B_UINT8_TYPE || code == B_UINT16_TYPE || code == B_UINT32_TYPE ||
	       code == B_UINT64_TYPE;
}

std::vector<uint8> BytesOf(const void* value, size_t size)
{
	const uint8* bytes = static_cast<const uint8*>(value);
	return std::vector<uint8>(bytes, bytes + size);
}

// Decimal, or hex after "0x"; the whole text must be the number.
bool ParseInteger(const std::string& text, bool isSigned, int64* result)
{
	// strtoull would skip leading white space, so it is refused here.
	if (text.empty() || isspace(static_cast<unsigned char>(text[0])))
		return false;
	bool negative = text[0] == '-';
	size_t start = (negative || text[0] == '+') ? 1 : 0;
	int base = 10;
	if (text.compare(start, 2, "0x") == 0 || text.compare(start, 2, "0X") == 0) {
		base = 16;
		start += 2;
	}
	// strtoull takes a sign of its own, so without this test "--5" would pass. It also refuses a
	// bare "0x" or "+".
	if (start >= text.size() || !isxdigit(static_cast<unsigned char>(text[start])))
		return false;
	errno = 0;
	char* end = nullptr;
	unsigned long long magnitude = strtoull(text.c_str() + start, &end, base);
	// errno catches numbers beyond 64 bits, and *end catches trailing text such as "12x".
	if (errno != 0 || *end != '\0')
		return false;
	if (isSigned) {
		// The negative side reaches one further, to 2^63. Negating while unsigned avoids signed
		// overflow: 0 - 5 wraps to 0xfffffffffffffffb, which is -5 as int64.
		if (negative ? magnitude > 0x8000000000000000ull : magnitude > 0x7fffffffffffffffull)
			return false;
		*result = negative ? static_cast<int64>(0 - magnitude) : static_cast<int64>(magnitude);
		return true;
	}
	// "-0" is still accepted. An unsigned value from 2^63 up is handed back as the negative int64
	// with the same bits.
	if (negative && magnitude != 0)
		return false;
	*result = static_cast<int64>(magnitude);
	return true;
}

std::string Hex(std::span<const uint8> bytes)
{
	static const char kDigits[] = "0123456789abcdef";
	std::string text;
	for (uint8 byte : bytes) {
		text += kDigits[byte >> 4];
		text += kDigits[byte & 0xf];
	}
	return text;
}

template <typename T> T Load(std::span<const uint8> bytes)
{
	T value;
	// memcpy because the bytes may not be aligned for T; the caller has checked that there are
	// sizeof(T) of them.
	memcpy(&value, bytes.data(), sizeof(T));
	return value;
}

// The shortest text that reads back as the same value (0.1f shows as 0.1,
// not 0.100000001), with ".0" on a whole number so that it reads as a float.
template <typename T> std::string FloatText(T value)
{
	// With this many digits (9 for float, 17 for double) any finite value reads back exactly, so
	// the loop needs no test for the last count.
	constexpr int kMaxDigits = std::numeric_limits<T>::max_digits10;
	char text[64];
	int digits = 1;
	for (; digits < kMaxDigits; digits++) {
		snprintf(text, sizeof(text), "%.*g", digits, static_cast<double>(value));
		if (static_cast<T>(strtod(text, nullptr)) == value)
			break;
	}
	// %g turns to an exponent once the number has more digits before the
	// point than the precision: 300 would read "3e+02". Whole numbers up to
	// 15 digits are shown in full.
	if (std::isfinite(value) && value != 0) {
		// Zero and infinities are kept out because their logarithm has no int value. For 300 the
		// loop stops at 1 digit and the exponent is 2, so digits becomes 3 and the text "300",
		// then "300.0".
		int exponent =
		        static_cast<int>(std::floor(std::log10(std::fabs(static_cast<double>(value)))));
		if (exponent >= digits && exponent < 15)
			digits = exponent + 1;
	}
	snprintf(text, sizeof(text), "%.*g", digits, static_cast<double>(value));
	std::string result = text;
	// "inf" and "nan" stay as they are, and so does a text with an exponent such as "1e+20".
	if (std::isfinite(value) && result.find_first_of(".e") == std::string::npos)
		result += ".0";
	return result;
}

} // namespace

std::span<const AttrType> AttrTypes()
{
	return kTypes;
}

// Matches the exact lower-case name. The result points into the constant table, so it stays valid
// and is not freed.
const AttrType* TypeByName(const char* name)
{
	for (const AttrType& type : kTypes) {
		if (strcmp(type.name, name) == 0)
			return &type;
	}
	return nullptr;
}

const AttrType* TypeByCode(type_code code)
{
	for (const AttrType& type : kTypes) {
		if (type.code == code)
			return &type;
	}
	return nullptr;
}

std::string TypeLabel(type_code code)
{
	if (const AttrType* type = TypeByCode(code))
		return type->name;
	return kit::TypeCodeText(code);
}

std::optional<std::vector<uint8>> ParseValue(const AttrType& type, const std::string& text,
                                             std::string* error)
{
	// Sets the message and returns the empty result in one step, so each failing branch can return
	// it directly.
	auto fail = [&](const char* what) -> std::optional<std::vector<uint8>> {
		*error = "\"" + text + "\" is not " + what;
		return std::nullopt;
	};
	type_code code = type.code;
	if (code == B_STRING_TYPE || code == B_MIME_TYPE)
		return BytesOf(text.c_str(), text.size() + 1);
	if (code == B_BOOL_TYPE) {
		static const char* const kTrue[] = {"true", "yes", "on", "1"};
		static const char* const kFalse[] = {"false", "no", "off", "0"};
		for (const char* word : kTrue) {
			if (strcasecmp(text.c_str(), word) == 0)
				return std::vector<uint8>{1};
		}
		for (const char* word : kFalse) {
			if (strcasecmp(text.c_str(), word) == 0)
				return std::vector<uint8>{0};
		}
		return fail("a bool (true or false)");
	}
	if (code == B_FLOAT_TYPE || code == B_DOUBLE_TYPE) {
		// strtod would skip leading space, and for an empty text it would stop at the closing null
		// and pass as 0.
		if (text.empty() || isspace(static_cast<unsigned char>(text[0])))
			return fail(code == B_FLOAT_TYPE ? "a float" : "a double");
		errno = 0;
		char* end = nullptr;
		double value = strtod(text.c_str(), &end);
		// ERANGE is also set for numbers too small for a double; those are kept. A typed "inf"
		// sets no ERANGE and is accepted.
		bool range = errno == ERANGE && std::isinf(value);
		if (*end != '\0' || range)
			return fail(code == B_FLOAT_TYPE ? "a float" : "a double");
		if (code == B_DOUBLE_TYPE)
			return BytesOf(&value, sizeof(value));
		// "1e39" fits a double but not a float, and must be refused before the cast below.
		// Infinity passes through.
		if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max())
			return fail("a float");
		float single = static_cast<float>(value);
		return BytesOf(&single, sizeof(single));
	}
	if (IsSigned(code) || IsUnsigned(code)) {
		int64 value = 0;
		bool isSigned = IsSigned(code);
		const std::string what = std::string("a whole number that fits ") + type.name;
		if (!ParseInteger(text, isSigned, &value))
			return fail(what.c_str());
		int bits = static_cast<int>(type.size * 8);
		// 64-bit types are fully checked by ParseInteger, and the shifts below would overflow for
		// them.
		if (bits < 64) {
			int64 low = isSigned ? -(int64(1) << (bits - 1)) : 0;
			// For 8 bits this gives -128 to 127 signed and 0 to 255 unsigned. An unsigned input of
			// 2^63 or more arrives negative and fails against low.
			int64 high = isSigned ? (int64(1) << (bits - 1)) - 1 : (int64(1) << bits) - 1;
			if (value < low || value > high)
				return fail(what.c_str());
		}
		// Little-endian hosts only: the low bytes of the value are the
		// number in the attribute's size.
		return BytesOf(&value, type.size);
	}
	// Raw data: hex digits, optionally after "0x", spaces between bytes.
	std::vector<uint8> bytes;
	size_t start = text.compare(0, 2, "0x") == 0 ? 2 : 0;
	// The first digit of a pair while it waits for the second; -1 when none is waiting.
	int high = -1;
	for (size_t i = start; i < text.size(); i++) {
		char c = text[i];
		// A space inside a pair is an error: "00 ff" is two bytes, but "0 0" fails at the digit
		// test below.
		if (c == ' ' && high < 0)
			continue;
		if (!isxdigit(static_cast<unsigned char>(c)))
			return fail("hex data (pairs of the digits 0-9 and a-f)");
		int digit = isdigit(static_cast<unsigned char>(c)) ? c - '0' : (tolower(c) - 'a' + 10);
		if (high < 0) {
			high = digit;
		} else {
			// "1f" gives 1 << 4 | 15, the byte 0x1f.
			bytes.push_back(static_cast<uint8>(high << 4 | digit));
			high = -1;
		}
	}
	// An odd digit is left over, as in "abc". An empty text gets past here and gives zero bytes, a
	// valid value.
	if (high >= 0)
		return fail("hex data (pairs of the digits 0-9 and a-f)");
	return bytes;
}

std::string FormatValue(type_code code, std::span<const uint8> bytes)
{
	const AttrType* type = TypeByCode(code);
	if (code == B_STRING_TYPE || code == B_MIME_TYPE) {
		const char* text = reinterpret_cast<const char*>(bytes.data());
		// Stops at the first null or at the end of the bytes, so text stored without its null is
		// shown too.
		return std::string(text, strnlen(text, bytes.size()));
	}
	// The reads below rely on this length test: an int32 attribute of 3 bytes is shown in hex, not
	// loaded.
	if (!type || type->size == 0 || bytes.size() != type->size)
		return Hex(bytes);
	// The longest integers, such as -9223372036854775808, take 20 characters and the null.
	char text[32];
	switch (code) {
		case B_BOOL_TYPE:
			return bytes[0] ? "true" : "false";
		case B_FLOAT_TYPE:
			return FloatText(Load<float>(bytes));
		case B_DOUBLE_TYPE:
			return FloatText(Load<double>(bytes));
		case B_INT8_TYPE:
			snprintf(text, sizeof(text), "%d", Load<int8>(bytes));
			break;
		case B_UINT8_TYPE:
			snprintf(text, sizeof(text), "%u", Load<uint8>(bytes));
			break;
		case B_INT16_TYPE:
			snprintf(text, sizeof(text), "%d", Load<int16>(bytes));
			break;
		case B_UINT16_TYPE:
			snprintf(text, sizeof(text), "%u", Load<uint16>(bytes));
			break;
		case B_INT32_TYPE:
			snprintf(text, sizeof(text), "%" PRId32, Load<int32>(bytes));
			break;
		case B_UINT32_TYPE:
			snprintf(text, sizeof(text), "%" PRIu32, Load<uint32>(bytes));
			break;
		case B_INT64_TYPE:
			snprintf(text, sizeof(text), "%" PRId64, Load<int64>(bytes));
			break;
		case B_UINT64_TYPE:
			snprintf(text, sizeof(text), "%" PRIu64, Load<uint64>(bytes));
			break;
		default:
			return Hex(bytes);
	}
	return text;
}

} // namespace kit::tools
