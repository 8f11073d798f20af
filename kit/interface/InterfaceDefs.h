// Constants of the interface kit shared by windows and views: the user
// interface colours and tints, resizing modes, view flags, window types and
// flags, workspaces. Plain data; ui_color and tint_color may be called from
// any thread.
#pragma once

#include "GraphicsDefs.h"
#include "SupportDefs.h"

// User interface colours (ui_color).
enum color_which {
	B_PANEL_BACKGROUND_COLOR = 1,
	B_MENU_BACKGROUND_COLOR = 2,
	B_WINDOW_TAB_COLOR = 3,
	B_KEYBOARD_NAVIGATION_COLOR = 4,
	B_DESKTOP_COLOR = 5,
	B_MENU_SELECTION_BACKGROUND_COLOR = 6,
	B_MENU_ITEM_TEXT_COLOR = 7,
	B_MENU_SELECTED_ITEM_TEXT_COLOR = 8,
	B_PANEL_TEXT_COLOR = 10,
	B_DOCUMENT_BACKGROUND_COLOR = 11,
	B_DOCUMENT_TEXT_COLOR = 12,
	B_CONTROL_BACKGROUND_COLOR = 13,
	B_CONTROL_TEXT_COLOR = 14,
	B_CONTROL_BORDER_COLOR = 15,
	B_CONTROL_HIGHLIGHT_COLOR = 16,
	B_NAVIGATION_BASE_COLOR = 4,
	B_SHINE_COLOR = 18,
	B_SHADOW_COLOR = 19,
	B_TOOLTIP_BACKGROUND_COLOR = 20,
	B_TOOLTIP_TEXT_COLOR = 21,
	B_SUCCESS_COLOR = 100,
	B_FAILURE_COLOR = 101,
};

// The colour of a user interface element. B_PANEL_BACKGROUND_COLOR is the
// light grey of panels and window backgrounds, (216, 216, 216). Unknown
// values give black.
rgb_color ui_color(color_which which);

// Tints: 1.0 is the colour itself, 0.0 white and 2.0 black; in between the
// channels move in a straight line (below 1.0 toward white, above toward
// black). Alpha is kept; results are rounded to the nearest value and held
// inside 0..255.
inline constexpr float B_LIGHTEN_MAX_TINT = 0.0f;
inline constexpr float B_LIGHTEN_2_TINT = 0.385f;
inline constexpr float B_LIGHTEN_1_TINT = 0.590f;
inline constexpr float B_NO_TINT = 1.0f;
inline constexpr float B_DARKEN_1_TINT = 1.147f;
inline constexpr float B_DARKEN_2_TINT = 1.295f;
inline constexpr float B_DARKEN_3_TINT = 1.407f;
inline constexpr float B_DARKEN_4_TINT = 1.555f;
inline constexpr float B_DARKEN_MAX_TINT = 2.0f;
inline constexpr float B_DISABLED_LABEL_TINT = B_DARKEN_3_TINT;
inline constexpr float B_HIGHLIGHT_BACKGROUND_TINT = B_DARKEN_2_TINT;
inline constexpr float B_DISABLED_MARK_TINT = B_LIGHTEN_2_TINT;

rgb_color tint_color(rgb_color color, float tint);

// Resizing modes of a view: how its frame follows its parent's size. The
// horizontal rule is in the low four bits, the vertical one in the next
// four, so one of each combines with |. 0 behaves as left | top.
enum : uint32 {
	B_FOLLOW_NONE = 0,
	B_FOLLOW_LEFT = 0x01,
	B_FOLLOW_RIGHT = 0x02,
	B_FOLLOW_LEFT_RIGHT = 0x03,
	B_FOLLOW_H_CENTER = 0x04,
	B_FOLLOW_TOP = 0x10,
	B_FOLLOW_BOTTOM = 0x20,
	B_FOLLOW_TOP_BOTTOM = 0x30,
	B_FOLLOW_V_CENTER = 0x40,
	B_FOLLOW_ALL_SIDES = 0x33,
	B_FOLLOW_ALL = 0x33,
};

// View flags.
enum : uint32 {
	B_FULL_UPDATE_ON_RESIZE = 0x80000000u, // a resize redraws the whole view
	B_WILL_DRAW = 0x20000000u,             // Draw is called
	B_PULSE_NEEDED = 0x10000000u,
	B_NAVIGABLE_JUMP = 0x08000000u,
	B_FRAME_EVENTS = 0x04000000u, // FrameMoved and FrameResized are called
	B_NAVIGABLE = 0x02000000u,
	B_SUBPIXEL_PRECISE = 0x01000000u,
	B_DRAW_ON_CHILDREN = 0x00800000u,
	B_INPUT_METHOD_AWARE = 0x00400000u,
};

// Window types.
enum window_type {
	B_UNTYPED_WINDOW = 0,
	B_TITLED_WINDOW = 1,
	B_MODAL_WINDOW = 3,
	B_DOCUMENT_WINDOW = 11,
	B_BORDERED_WINDOW = 20, // a thin border, no title tab
	B_FLOATING_WINDOW = 21,
};

// Window flags.
enum : uint32 {
	B_NOT_MOVABLE = 0x00000001,
	B_NOT_CLOSABLE = 0x00000020,
	B_NOT_ZOOMABLE = 0x00000040,
	B_NOT_MINIMIZABLE = 0x00004000,
	B_NOT_RESIZABLE = 0x00000002,
	B_NOT_H_RESIZABLE = 0x00000004,
	B_NOT_V_RESIZABLE = 0x00000008,
	B_AVOID_FRONT = 0x00000080, // never raised above other windows on its own
	B_AVOID_FOCUS = 0x00002000, // never takes the keyboard focus
	B_WILL_ACCEPT_FIRST_CLICK = 0x00000010,
	B_OUTLINE_RESIZE = 0x00001000,
	B_NO_WORKSPACE_ACTIVATION = 0x00000100,
	B_NOT_ANCHORED_ON_ACTIVATE = 0x00020000,
	B_ASYNCHRONOUS_CONTROLS = 0x00080000,
	B_QUIT_ON_WINDOW_CLOSE = 0x00100000,
};

// Workspaces: a bit mask, bit n for workspace n.
enum : uint32 {
	B_CURRENT_WORKSPACE = 0,
	B_ALL_WORKSPACES = 0xffffffffu,
};

// Modifier keys, as carried in "modifiers".
enum : uint32 {
	B_SHIFT_KEY = 0x00000001,
	B_COMMAND_KEY = 0x00000002,
	B_CONTROL_KEY = 0x00000004,
	B_CAPS_LOCK = 0x00000008,
	B_OPTION_KEY = 0x00000040,
};

// Transit codes of MouseMoved.
enum { B_ENTERED_VIEW = 0, B_INSIDE_VIEW, B_EXITED_VIEW, B_OUTSIDE_VIEW };
