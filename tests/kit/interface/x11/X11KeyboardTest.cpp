// The bytes that a key press carries in B_KEY_DOWN.
#include <gtest/gtest.h>

#include "X11Keyboard.h"

namespace kit {
namespace {

TEST(X11KeyboardTest, KeysymsBecomeUtf8TextOrTheKitsControlBytes)
{
	const struct {
		xcb_keysym_t keysym;
		const char* bytes;
	} cases[] = {
	        {'a', "a"},
	        {'Z', "Z"},
	        {' ', " "},
	        {0xe9, "\xc3\xa9"},              // eacute, Latin-1
	        {0x10020ac, "\xe2\x82\xac"},     // the euro sign as a Unicode keysym
	        {0x101f600, "\xf0\x9f\x98\x80"}, // beyond the basic plane
	        {0x100d800, ""},                 // a lone surrogate is no character
	        {0xff0d, "\n"},                  // Return
	        {0xff8d, "\n"},                  // keypad Enter
	        {0xff1b, "\x1b"},                // Escape
	        {0xff08, "\x08"},                // BackSpace
	        {0xff51, "\x1c"},                // Left
	        {0xff54, "\x1f"},                // Down
	        {0xffff, "\x7f"},                // Delete
	        {0xffe1, ""},                    // Shift_L
	        {0xffbe, ""},                    // F1
	};
	for (const auto& c : cases)
		EXPECT_EQ(X11Keyboard::BytesOfKeysym(c.keysym), c.bytes) << std::hex << c.keysym;
}

} // namespace
} // namespace kit
