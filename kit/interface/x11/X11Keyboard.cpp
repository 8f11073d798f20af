#include "X11Keyboard.h"

#include <cstdint>

namespace kit {

namespace {

std::string Utf8(uint32_t codepoint)
{
	std::string out;
	if (codepoint < 0x80) {
		out += static_cast<char>(codepoint);
	} else if (codepoint < 0x800) {
		out += static_cast<char>(0xC0 | (codepoint >> 6));
		out += static_cast<char>(0x80 | (codepoint & 0x3F));
	} else if (codepoint < 0x10000) {
		if (codepoint >= 0xD800 && codepoint <= 0xDFFF)
			return {};
		out += static_cast<char>(0xE0 | (codepoint >> 12));
		out += static_cast<char>(0x80 | ((codepoint >> 6) & 0x3F));
		out += static_cast<char>(0x80 | (codepoint & 0x3F));
	} else if (codepoint <= 0x10FFFF) {
		out += static_cast<char>(0xF0 | (codepoint >> 18));
		out += static_cast<char>(0x80 | ((codepoint >> 12) & 0x3F));
		out += static_cast<char>(0x80 | ((codepoint >> 6) & 0x3F));
		out += static_cast<char>(0x80 | (codepoint & 0x3F));
	}
	return out;
}

// Keys without text and the kit's byte for each (the platform's key codes:
// B_RETURN 0x0a, B_ESCAPE 0x1b, B_LEFT_ARROW 0x1c, ...).
struct SpecialKey {
	xcb_keysym_t keysym;
	char byte;
};
constexpr SpecialKey kSpecialKeys[] = {
        {0xff08, 0x08}, // BackSpace
        {0xff09, 0x09}, // Tab
        {0xff0d, 0x0a}, // Return
        {0xff8d, 0x0a}, // KP_Enter
        {0xff1b, 0x1b}, // Escape
        {0xff51, 0x1c}, // Left
        {0xff53, 0x1d}, // Right
        {0xff52, 0x1e}, // Up
        {0xff54, 0x1f}, // Down
        {0xff50, 0x01}, // Home
        {0xff57, 0x04}, // End
        {0xff63, 0x05}, // Insert
        {0xff55, 0x0b}, // Page_Up
        {0xff56, 0x0c}, // Page_Down
        {0xffff, 0x7f}, // Delete
};

} // namespace

X11Keyboard::X11Keyboard(xcb_connection_t* connection) : fSymbols(xcb_key_symbols_alloc(connection))
{
}

X11Keyboard::~X11Keyboard()
{
	if (fSymbols)
		xcb_key_symbols_free(fSymbols);
}

std::string X11Keyboard::BytesOfKeysym(xcb_keysym_t keysym)
{
	for (const SpecialKey& key : kSpecialKeys) {
		if (key.keysym == keysym)
			return std::string(1, key.byte);
	}
	// Latin-1 keysyms are their code points; 0x01000000 + U marks any other
	// Unicode character.
	if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff))
		return Utf8(keysym);
	if ((keysym & 0xff000000u) == 0x01000000u)
		return Utf8(keysym & 0x00ffffffu);
	return {};
}

std::string X11Keyboard::Bytes(const xcb_key_press_event_t* event)
{
	if (!fSymbols)
		return {};
	bool shift = (event->state & XCB_MOD_MASK_SHIFT) != 0;
	bool capsLock = (event->state & XCB_MOD_MASK_LOCK) != 0;
	xcb_keycode_t code = event->detail;
	xcb_keysym_t lower = xcb_key_symbols_get_keysym(fSymbols, code, 0);
	xcb_keysym_t upper = xcb_key_symbols_get_keysym(fSymbols, code, 1);
	if (upper == XCB_NO_SYMBOL)
		upper = lower;
	bool letter = lower >= 'a' && lower <= 'z';
	xcb_keysym_t keysym = (shift != (capsLock && letter)) ? upper : lower;
	return BytesOfKeysym(keysym);
}

void X11Keyboard::MappingChanged(xcb_mapping_notify_event_t* event)
{
	if (fSymbols)
		xcb_refresh_keyboard_mapping(fSymbols, event);
}

} // namespace kit
