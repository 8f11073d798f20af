// X11Keyboard: turns X key presses into the bytes a kit B_KEY_DOWN carries:
// the UTF-8 text of the key, or the kit's control byte for keys that have
// no text (Return "\n", Escape 0x1b, the arrows 0x1c-0x1f, ...). Keysyms
// come from the server's keyboard mapping (xcb-keysyms), refreshed when the
// mapping changes. There is no input method: one key gives one character.
//
// Ownership: one per X11Connection. Threads: the event thread only.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <string>

namespace kit {

class X11Keyboard {
public:
	explicit X11Keyboard(xcb_connection_t* connection);
	~X11Keyboard();
	X11Keyboard(const X11Keyboard&) = delete;
	X11Keyboard& operator=(const X11Keyboard&) = delete;

	// The bytes of the key pressed; empty for keys that give none (Shift,
	// Control, function keys ...).
	std::string Bytes(const xcb_key_press_event_t* event);
	void MappingChanged(xcb_mapping_notify_event_t* event);

	// The UTF-8 text or control byte of one keysym (exposed for tests).
	static std::string BytesOfKeysym(xcb_keysym_t keysym);

private:
	xcb_key_symbols_t* fSymbols;
};

} // namespace kit
