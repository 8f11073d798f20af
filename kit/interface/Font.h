// BFont: a font description (family, style, size in pixels) that measures and
// draws text. Text is UTF-8 from anywhere: it is shaped by Pango on Cairo,
// which falls back across the fonts that fontconfig knows for characters the
// chosen face lacks (accents, CJK, emoji); invalid UTF-8 is measured and
// drawn as replacement characters.
//
// The system fonts: be_plain_font is DejaVu Sans (Book) at 12 pixels,
// be_bold_font DejaVu Sans Bold at 12 pixels, be_fixed_font DejaVu Sans Mono
// at 12 pixels. Where DejaVu is missing fontconfig picks its sans-serif (or
// monospace) face. Sizes are in pixels, as on the screen.
//
// Measuring is fast: font metrics and string widths are cached per font.
//
// Threads: a BFont object is a plain value (one thread at a time); measuring
// and drawing through any BFont may happen in many threads at once (the
// shared text machinery is locked inside). The system fonts never change.
#pragma once

#include <atomic>

#include "SupportDefs.h"

// What SetFont copies from a font.
enum : uint32 {
	B_FONT_FAMILY_AND_STYLE = 0x00000001,
	B_FONT_SIZE = 0x00000002,
	B_FONT_SHEAR = 0x00000004,
	B_FONT_ROTATION = 0x00000008,
	B_FONT_SPACING = 0x00000010,
	B_FONT_ENCODING = 0x00000020,
	B_FONT_FACE = 0x00000040,
	B_FONT_FLAGS = 0x00000080,
	B_FONT_ALL = 0x000000ff,
};

// Faces (SetFace): combinations of these.
enum : uint16 {
	B_ITALIC_FACE = 0x0001,
	B_UNDERSCORE_FACE = 0x0002,
	B_NEGATIVE_FACE = 0x0004,
	B_OUTLINED_FACE = 0x0008,
	B_STRIKEOUT_FACE = 0x0010,
	B_BOLD_FACE = 0x0020,
	B_REGULAR_FACE = 0x0040,
};

enum { B_FONT_FAMILY_LENGTH = 63, B_FONT_STYLE_LENGTH = 63 };
typedef char font_family[B_FONT_FAMILY_LENGTH + 1];
typedef char font_style[B_FONT_STYLE_LENGTH + 1];

// Vertical metrics in pixels: ascent above the baseline, descent below it,
// leading the extra space between lines. A line needs
// ascent + descent + leading.
struct font_height {
	float ascent;
	float descent;
	float leading;
};

namespace kit {
class FontFace;   // the shaping machinery for one family, style and size
struct FontNames; // a family and style name pair (FontNames.h)
} // namespace kit

class BFont {
public:
	// A copy of be_plain_font.
	BFont();
	BFont(const BFont& font);
	BFont(const BFont* font);
	BFont& operator=(const BFont& font);

	status_t SetFamilyAndStyle(const char* family, const char* style);
	void GetFamilyAndStyle(font_family* family, font_style* style) const;
	void SetSize(float size); // pixels; held within 0.1 .. 1000
	float Size() const { return fSize; }
	void SetFace(uint16 face);
	uint16 Face() const { return fFace; }
	void SetShear(float shear) { fShear = shear; }
	float Shear() const { return fShear; }
	void SetRotation(float rotation) { fRotation = rotation; }
	float Rotation() const { return fRotation; }
	void SetSpacing(uint8 spacing) { fSpacing = spacing; }
	uint8 Spacing() const { return fSpacing; }
	void SetEncoding(uint8 encoding) { fEncoding = encoding; }
	uint8 Encoding() const { return fEncoding; }
	void SetFlags(uint32 flags) { fFlags = flags; }
	uint32 Flags() const { return fFlags; }

	void GetHeight(font_height* height) const;
	// Widths in pixels of the text as it is drawn. `length` counts bytes and
	// stops early at a NUL byte; NULL text measures 0.
	float StringWidth(const char* string) const;
	float StringWidth(const char* string, int32 length) const;
	void GetStringWidths(const char* strings[], const int32 lengths[], int32 count,
	                     float widths[]) const;

	// Copies the parts of `font` that `mask` names (B_FONT_ALL: all).
	void CopyFrom(const BFont& font, uint32 mask);

	bool operator==(const BFont& other) const;
	bool operator!=(const BFont& other) const { return !(*this == other); }
	void PrintToStream() const;

	// kit: the shaping machinery for this font (never NULL; shared, owned by
	// the process-wide font cache).
	kit::FontFace* Face_() const;
	// kit: starts fontconfig, opens this font's file and makes its face
	// (HarfBuzz's font, the metrics, the advances of the ASCII characters,
	// FreeType's face and Cairo's fonts) now rather than when the first
	// text is measured or drawn (6-17 ms in a fresh process, about 3 MB
	// resident), and renders the glyphs of `glyphs` (UTF-8; see
	// kit::FontFace::Prepare): for a program that starts once and should
	// answer, and show, its first request at once.
	void Prepare_(const char* glyphs = "") const;

	// kit: the system fonts are built from this at start-up.
	constexpr BFont(const kit::FontNames* names, uint16 face, float size)
	    : fNames(names), fSize(size), fFace(face)
	{
	}

private:
	const kit::FontNames* fNames = nullptr; // shared, never NULL once made
	float fSize = 12.0f;
	float fShear = 90.0f;
	float fRotation = 0.0f;
	uint32 fFlags = 0;
	uint16 fFace = B_REGULAR_FACE;
	uint8 fSpacing = 0;
	uint8 fEncoding = 0;
	mutable std::atomic<kit::FontFace*> fCachedFace{nullptr}; // resolved on first use
};

extern const BFont* be_plain_font;
extern const BFont* be_bold_font;
extern const BFont* be_fixed_font;
