// Colours, colour spaces, drawing modes and patterns: the plain values that
// views and bitmaps draw with. Plain data; any thread.
#pragma once

#include "SupportDefs.h"

// A colour with 8 bits per channel. Alpha 255 is opaque, 0 fully
// transparent; the colour channels are not premultiplied.
struct rgb_color {
	uint8 red;
	uint8 green;
	uint8 blue;
	uint8 alpha;

	rgb_color& set_to(uint8 r, uint8 g, uint8 b, uint8 a = 255)
	{
		red = r;
		green = g;
		blue = b;
		alpha = a;
		return *this;
	}
	bool operator==(const rgb_color& o) const
	{
		return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
	}
	bool operator!=(const rgb_color& o) const { return !(*this == o); }
};

inline rgb_color make_color(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255)
{
	return rgb_color{red, green, blue, alpha};
}

// The magic colour that means "no colour": a view whose view colour is
// B_TRANSPARENT_COLOR is not erased before it draws; a low colour of this
// value leaves text antialiased against what is already there; pixels of
// this value are skipped by B_OP_OVER.
inline constexpr rgb_color B_TRANSPARENT_COLOR = {0x77, 0x74, 0x77, 0x00};
inline constexpr rgb_color B_TRANSPARENT_32_BIT = B_TRANSPARENT_COLOR;
// The palette index that B_CMAP8 bitmaps use for a transparent pixel.
inline constexpr uint8 B_TRANSPARENT_MAGIC_CMAP8 = 0xff;

// Pixel layouts of a bitmap. 32-bit pixels are stored as the bytes blue,
// green, red, alpha (a little-endian 0xAARRGGBB word); B_RGB32 ignores the
// alpha byte. B_CMAP8 pixels are indices into the system colour map
// (system_colors()). B_GRAY8 is one byte of brightness.
enum color_space : uint32 {
	B_NO_COLOR_SPACE = 0x0000,
	B_RGB32 = 0x0008,
	B_RGBA32 = 0x2008,
	B_RGB24 = 0x0003,
	B_CMAP8 = 0x0004,
	B_GRAY8 = 0x0002,
};

// How drawing combines with the pixels already there.
//  B_OP_COPY  the colour replaces the pixel (alpha ignored; text is still
//             antialiased against the existing pixels);
//  B_OP_OVER  like copy, but bitmap pixels of B_TRANSPARENT_COLOR (or the
//             transparent palette index) are skipped;
//  B_OP_ALPHA the source is blended over the pixel by its alpha (the high
//             colour's alpha for shapes and text, each pixel's for bitmaps).
// The remaining modes are accepted and drawn as B_OP_COPY.
enum drawing_mode {
	B_OP_COPY,
	B_OP_OVER,
	B_OP_ERASE,
	B_OP_INVERT,
	B_OP_ADD,
	B_OP_SUBTRACT,
	B_OP_BLEND,
	B_OP_MIN,
	B_OP_MAX,
	B_OP_SELECT,
	B_OP_ALPHA,
};

// Blending for B_OP_ALPHA (SetBlendingMode). Only B_PIXEL_ALPHA with
// B_ALPHA_OVERLAY is distinct; the others are accepted.
enum source_alpha { B_PIXEL_ALPHA = 0, B_CONSTANT_ALPHA };
enum alpha_function { B_ALPHA_OVERLAY = 0, B_ALPHA_COMPOSITE };

// An 8 x 8 pattern: bit set draws the high colour, bit clear the low colour.
// Row y is data[y]; the most significant bit is column 0.
struct pattern {
	uint8 data[8];
	bool operator==(const pattern& o) const
	{
		for (int i = 0; i < 8; i++) {
			if (data[i] != o.data[i])
				return false;
		}
		return true;
	}
	bool operator!=(const pattern& o) const { return !(*this == o); }
};

inline constexpr pattern B_SOLID_HIGH = {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}};
inline constexpr pattern B_SOLID_LOW = {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
inline constexpr pattern B_MIXED_COLORS = {{0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55}};

// The system colour map of B_CMAP8 bitmaps: a fixed 256-entry palette
// (GraphicsDefs.cpp documents its layout), the inverse of each entry, and
// for every 15-bit colour (5 bits each of red, green, blue, red highest)
// the index of the nearest palette entry.
struct color_map {
	int32 id;
	rgb_color color_list[256];
	uint8 inversion_map[256];
	uint8 index_map[32768];
};

// The process's system colour map; built once, never changes.
const color_map* system_colors();

// The palette index nearest to a colour (alpha below 128 gives
// B_TRANSPARENT_MAGIC_CMAP8).
uint8 index_for_color(rgb_color color);
inline uint8 index_for_color(uint8 r, uint8 g, uint8 b, uint8 a = 255)
{
	return index_for_color(make_color(r, g, b, a));
}
