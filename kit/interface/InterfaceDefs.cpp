// ui_color and tint_color.
#include "InterfaceDefs.h"

#include <cmath>

// Looks up fixed opaque interface colours and shades a colour channel by channel. The two
// functions share no state; passing the first one's result to the second gives a shade of an
// interface colour.
rgb_color ui_color(color_which which)
{
	switch (which) {
		case B_PANEL_BACKGROUND_COLOR:
		case B_MENU_BACKGROUND_COLOR:
		case B_CONTROL_BACKGROUND_COLOR:
			return make_color(216, 216, 216);
		case B_WINDOW_TAB_COLOR:
			return make_color(255, 203, 0);
		case B_KEYBOARD_NAVIGATION_COLOR:
			return make_color(0, 0, 229);
		case B_DESKTOP_COLOR:
			return make_color(51, 102, 152);
		case B_MENU_SELECTION_BACKGROUND_COLOR:
			return make_color(115, 120, 184);
		case B_MENU_SELECTED_ITEM_TEXT_COLOR:
		case B_DOCUMENT_BACKGROUND_COLOR:
		case B_SHINE_COLOR:
			return make_color(255, 255, 255);
		case B_TOOLTIP_BACKGROUND_COLOR:
			return make_color(255, 255, 208);
		case B_CONTROL_HIGHLIGHT_COLOR:
			return make_color(102, 152, 203);
		case B_CONTROL_BORDER_COLOR:
			return make_color(80, 80, 80);
		case B_SUCCESS_COLOR:
			return make_color(0, 255, 0);
		case B_FAILURE_COLOR:
			return make_color(255, 0, 0);
		// The text colours and B_SHADOW_COLOR have no case above and get their black here.
		default:
			return make_color(0, 0, 0);
	}
}

rgb_color tint_color(rgb_color color, float tint)
{
	auto channel = [tint](uint8 value) {
		double v;
		// Both formulas give the value itself at 1, so the shades meet without a jump. At 1.147,
		// 216 becomes 184.248, stored as 184.
		if (tint <= 1.0f)
			v = 255.0 - (255.0 - value) * tint; // toward white at 0
		else
			v = value * (2.0 - tint); // toward black at 2
		v = std::floor(v + 0.5);
		// Tints outside 0..2 overshoot: 216 at 3 gives -216. Converting an out-of-range double to
		// uint8 is undefined, so the limits come before the cast.
		if (v < 0)
			v = 0;
		if (v > 255)
			v = 255;
		return static_cast<uint8>(v);
	};
	return make_color(channel(color.red), channel(color.green), channel(color.blue), color.alpha);
}
