#include "X11Keyboard.h"

// xcb/xkb.h names a field `explicit`, a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "SystemLibrary.h"
#include "XcbReply.h"

namespace kit {

namespace {

// The functions of libxkbcommon and libxkbcommon-x11 that we call, opened
// at the first key press (SystemLibrary.h); `loaded` when all were found.
struct Xkbcommon {
	decltype(&xkb_context_new) contextNew = nullptr;
	decltype(&xkb_context_unref) contextUnref = nullptr;
	decltype(&xkb_x11_keymap_new_from_device) keymapNewFromDevice = nullptr;
	decltype(&xkb_keymap_unref) keymapUnref = nullptr;
	decltype(&xkb_state_new) stateNew = nullptr;
	decltype(&xkb_state_unref) stateUnref = nullptr;
	decltype(&xkb_state_update_mask) stateUpdateMask = nullptr;
	decltype(&xkb_state_key_get_one_sym) stateKeyGetOneSym = nullptr;
	decltype(&xkb_keysym_to_utf32) keysymToUtf32 = nullptr;
	bool loaded = false;
};

const Xkbcommon& LoadXkbcommon()
{
	static const Xkbcommon xkb = [] {
		Xkbcommon f;
		SystemLibrary common("libxkbcommon.so.0");
		SystemLibrary x11("libxkbcommon-x11.so.0");
		f.loaded = common.Find("xkb_context_new", &f.contextNew) &&
		           common.Find("xkb_context_unref", &f.contextUnref) &&
		           x11.Find("xkb_x11_keymap_new_from_device", &f.keymapNewFromDevice) &&
		           common.Find("xkb_keymap_unref", &f.keymapUnref) &&
		           common.Find("xkb_state_new", &f.stateNew) &&
		           common.Find("xkb_state_unref", &f.stateUnref) &&
		           common.Find("xkb_state_update_mask", &f.stateUpdateMask) &&
		           common.Find("xkb_state_key_get_one_sym", &f.stateKeyGetOneSym) &&
		           common.Find("xkb_keysym_to_utf32", &f.keysymToUtf32);
		if (!f.loaded)
			fprintf(stderr, "x11: libxkbcommon cannot be loaded; keys give no text\n");
		return f;
	}();
	return xkb;
}

std::string Utf8(uint32_t codepoint)
{
	std::string out;
	if (codepoint == 0) {
		return out;
	} else if (codepoint < 0x80) {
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

// Keys whose byte is the kit's own rather than their text (the platform's
// key codes: B_RETURN 0x0a, B_ESCAPE 0x1b, B_LEFT_ARROW 0x1c, ...).
struct SpecialKey {
	xkb_keysym_t keysym;
	char byte;
};
constexpr SpecialKey kSpecialKeys[] = {
        {XKB_KEY_BackSpace, 0x08}, {XKB_KEY_Tab, 0x09},       {XKB_KEY_ISO_Left_Tab, 0x09},
        {XKB_KEY_Return, 0x0a},    {XKB_KEY_KP_Enter, 0x0a},  {XKB_KEY_Escape, 0x1b},
        {XKB_KEY_Left, 0x1c},      {XKB_KEY_Right, 0x1d},     {XKB_KEY_Up, 0x1e},
        {XKB_KEY_Down, 0x1f},      {XKB_KEY_Home, 0x01},      {XKB_KEY_End, 0x04},
        {XKB_KEY_Insert, 0x05},    {XKB_KEY_Page_Up, 0x0b},   {XKB_KEY_Page_Down, 0x0c},
        {XKB_KEY_Delete, 0x7f},
};

// The XKB events: all share this head.
struct XkbEventHead {
	uint8_t response_type;
	uint8_t xkbType;
	uint16_t sequence;
	xcb_timestamp_t time;
	uint8_t deviceID;
};

} // namespace

X11Keyboard::X11Keyboard(xcb_connection_t* connection) : fConnection(connection)
{
	// The extension is set up with XCB alone: libxkbcommon (its context and
	// the compiled keymap) is first used at the first press.
	const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_xkb_id);
	XcbReply<xcb_xkb_use_extension_reply_t> use;
	if (extension && extension->present)
		use.reset(xcb_xkb_use_extension_reply(
		        connection,
		        xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION),
		        nullptr));
	if (!use || !use->supported) {
		fprintf(stderr, "x11: the X server has no XKB; keys give no text\n");
		return;
	}
	fXkbEventBase = extension->first_event;
	XcbReply<xcb_xkb_get_device_info_reply_t> device(xcb_xkb_get_device_info_reply(
	        connection,
	        xcb_xkb_get_device_info(connection, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 0, 0, 0, 0),
	        nullptr));
	if (!device)
		return;
	fDevice = device->deviceID;
	// A new keyboard or keymap (setxkbmap, a plugged keyboard) arrives as
	// these events; the modifiers and group come with each key press.
	const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
	const uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
	                          XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
	                          XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
	                          XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
	xcb_xkb_select_events(connection, static_cast<xcb_xkb_device_spec_t>(fDevice), events, 0,
	                      events, mapParts, mapParts, nullptr);
}

X11Keyboard::~X11Keyboard()
{
	// A context means the library was loaded.
	if (!fContext)
		return;
	const Xkbcommon& xkb = LoadXkbcommon();
	xkb.stateUnref(fState);
	xkb.keymapUnref(fKeymap);
	xkb.contextUnref(fContext);
}

void X11Keyboard::Reload()
{
	if (fDevice < 0 || !fKeymapWanted)
		return;
	Load();
}

void X11Keyboard::Load()
{
	const Xkbcommon& xkb = LoadXkbcommon();
	if (!xkb.loaded)
		return;
	if (!fContext)
		fContext = xkb.contextNew(XKB_CONTEXT_NO_FLAGS);
	if (!fContext) {
		fprintf(stderr, "x11: no keyboard context; keys give no text\n");
		return;
	}
	xkb_keymap* keymap =
	        xkb.keymapNewFromDevice(fContext, fConnection, fDevice, XKB_KEYMAP_COMPILE_NO_FLAGS);
	if (!keymap) {
		fprintf(stderr, "x11: the keyboard's keymap cannot be read; keeping the last one\n");
		return;
	}
	xkb_state* state = xkb.stateNew(keymap);
	if (!state) {
		xkb.keymapUnref(keymap);
		return;
	}
	xkb.stateUnref(fState);
	xkb.keymapUnref(fKeymap);
	fKeymap = keymap;
	fState = state;
}

bool X11Keyboard::HandleEvent(const xcb_generic_event_t* event)
{
	const uint8_t type = event->response_type & 0x7f;
	if (type == XCB_MAPPING_NOTIFY) {
		Reload();
		return true;
	}
	if (fDevice < 0 || type != fXkbEventBase)
		return false;
	const auto* head = reinterpret_cast<const XkbEventHead*>(event);
	if (head->deviceID == fDevice &&
	    (head->xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || head->xkbType == XCB_XKB_MAP_NOTIFY))
		Reload();
	return true;
}

std::string X11Keyboard::Bytes(const xcb_key_press_event_t* event)
{
	if (!fKeymapWanted && fDevice >= 0) {
		fKeymapWanted = true;
		Load();
	}
	if (!fState)
		return {};
	// The press says which modifiers were down and, in bits 13-14, which
	// group (layout) was in use; the eight core modifiers are xkbcommon's
	// first eight.
	const xkb_mod_mask_t modifiers = event->state & 0xff;
	const xkb_layout_index_t group = (event->state >> 13) & 0x3;
	const Xkbcommon& xkb = LoadXkbcommon();
	xkb.stateUpdateMask(fState, modifiers, 0, 0, 0, 0, group);
	return BytesOfKeysym(xkb.stateKeyGetOneSym(fState, event->detail));
}

std::string X11Keyboard::BytesOfKeysym(uint32_t keysym)
{
	for (const SpecialKey& key : kSpecialKeys) {
		if (key.keysym == keysym)
			return std::string(1, key.byte);
	}
	const Xkbcommon& xkb = LoadXkbcommon();
	if (!xkb.loaded)
		return {};
	const uint32_t codepoint = xkb.keysymToUtf32(keysym);
	// Other control characters (keypad keys without NumLock, ...) are no text.
	if (codepoint < 0x20 || codepoint == 0x7f)
		return {};
	return Utf8(codepoint);
}

} // namespace kit
