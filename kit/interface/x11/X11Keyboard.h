// X11Keyboard: turns X key presses into the bytes a kit B_KEY_DOWN carries:
// the UTF-8 text of the key, or the kit's control byte for keys that have
// no text (Return "\n", Escape 0x1b, the arrows 0x1c-0x1f, ...). The
// server's keymap is read through libxkbcommon (xkbcommon-x11), so every
// layout and level works as the desktop's own programs see it: Cyrillic,
// Greek and the other legacy keysyms, the keyboard groups, AltGr (the third
// and fourth levels). Each press is read with the modifiers and the group
// the press itself reports. libxkbcommon is opened and the keymap read at
// the first press (the libraries, a compiled keymap and the code that
// compiles it are some hundred KiB that a program taking no keys never
// needs), and read again when the server says it changed (a new keyboard,
// setxkbmap). The XKB extension itself is set up at once, so that every
// press, the first too, reports its group as XKB does. There is no input
// method: one key gives one character. Control does not change the text.
//
// Ownership: one per X11Connection. Threads: the event thread only.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <string>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace kit {

class X11Keyboard {
public:
	explicit X11Keyboard(xcb_connection_t* connection);
	~X11Keyboard();
	X11Keyboard(const X11Keyboard&) = delete;
	X11Keyboard& operator=(const X11Keyboard&) = delete;

	// The bytes of the key pressed; empty for keys that give none (Shift,
	// Control, function keys ...) and when the server has no XKB.
	std::string Bytes(const xcb_key_press_event_t* event);

	// Takes the server's news about the keyboard: the core MappingNotify,
	// and the XKB events this keyboard asked for (a new keymap). True when
	// `event` was one of them.
	bool HandleEvent(const xcb_generic_event_t* event);

	// Reads the keymap from the server again, if it was read before (else
	// the first press reads the one in use then).
	void Reload();

	// The UTF-8 text or control byte of one keysym (exposed for tests).
	static std::string BytesOfKeysym(uint32_t keysym);

private:
	// Reads the keymap from the server; keeps the last one if that fails.
	void Load();

	xcb_connection_t* fConnection;
	xkb_context* fContext = nullptr;
	xkb_keymap* fKeymap = nullptr;
	xkb_state* fState = nullptr;
	int32_t fDevice = -1;       // the core keyboard; -1 without XKB
	bool fKeymapWanted = false; // a key was pressed: the keymap is kept current
	uint8_t fXkbEventBase = 0;  // the XKB extension's first event code
};

} // namespace kit
