/*
 * Splits the code from its top byte down, so 0x43535452 gives 'CSTR'; a single byte outside 0x20
 * to 0x7e switches the whole code to hex.
 */
#include "TypeCodeText.h"

#include <cinttypes>
#include <cstdio>

namespace kit {

std::string TypeCodeText(uint32 code)
{
	// Has no closing null, so the "%.4s" below must limit the read to four bytes.
	const char chars[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
	bool printable = true;
	for (char c : chars)
		printable = printable && c >= 0x20 && c < 0x7f;
	char text[16];
	if (printable)
		snprintf(text, sizeof(text), "'%.4s'", chars);
	else
		snprintf(text, sizeof(text), "0x%08" PRIx32, code);
	return text;
}

} // namespace kit
