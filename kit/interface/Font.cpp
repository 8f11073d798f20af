// BFont: font values, and measuring through kit::FontFace.
#include "Font.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "FontFace.h"
#include "FontNames.h"

namespace {

// The system fonts (see Font.h). Constant-initialized, so they are usable
// from any static constructor.
constinit kit::FontNames sPlainNames{"DejaVu Sans", "Book"};
constinit kit::FontNames sBoldNames{"DejaVu Sans", "Bold"};
constinit kit::FontNames sFixedNames{"DejaVu Sans Mono", "Book"};
constinit BFont sPlainFont(&sPlainNames, B_REGULAR_FACE, 12.0f);
constinit BFont sBoldFont(&sBoldNames, B_BOLD_FACE, 12.0f);
constinit BFont sFixedFont(&sFixedNames, B_REGULAR_FACE, 12.0f);

// Counts the bytes before the first NUL, but looks at no more than `length` of them, so the text
// needs no terminator within that range. "abc" with length 10 gives 3, "abcdef" with length 4
// gives 4; NULL text or a length of zero or less gives 0.
size_t BoundedLength(const char* string, int32 length)
{
	if (!string || length <= 0)
		return 0;
	const void* nul = memchr(string, 0, static_cast<size_t>(length));
	return nul ? static_cast<size_t>(static_cast<const char*>(nul) - string)
	           : static_cast<size_t>(length);
}

} // namespace

const BFont* be_plain_font = &sPlainFont;
const BFont* be_bold_font = &sBoldFont;
const BFont* be_fixed_font = &sFixedFont;

BFont::BFont()
{
	*this = *be_plain_font;
}

// Goes through operator=, since the atomic fCachedFace makes the class have no implicit copy.
BFont::BFont(const BFont& font)
{
	*this = font;
}

BFont::BFont(const BFont* font)
{
	*this = font ? *font : *be_plain_font;
}

BFont& BFont::operator=(const BFont& font)
{
	if (this == &font)
		return *this;
	fNames = font.fNames;
	fSize = font.fSize;
	fShear = font.fShear;
	fRotation = font.fRotation;
	fFlags = font.fFlags;
	fFace = font.fFace;
	fSpacing = font.fSpacing;
	fEncoding = font.fEncoding;
	// The resolved face comes along, as it belongs to the names, size and face just copied.
	// Acquire and release let a face stored by another thread be used here in its finished state.
	fCachedFace.store(font.fCachedFace.load(std::memory_order_acquire), std::memory_order_release);
	return *this;
}

status_t BFont::SetFamilyAndStyle(const char* family, const char* style)
{
	if (!family && !style)
		return B_BAD_VALUE;
	// A NULL half keeps the font's present name.
	fNames = kit::FontNames::Of(family ? family : fNames->family, style ? style : fNames->style);
	if (style) {
		// The style name decides fFace and replaces all its former bits: "Bold Oblique" gives
		// 0x21, "Book" matches nothing and becomes B_REGULAR_FACE. The match is case-sensitive.
		bool bold = strstr(style, "Bold") != nullptr;
		bool italic = strstr(style, "Italic") || strstr(style, "Oblique");
		fFace = static_cast<uint16>((bold ? B_BOLD_FACE : 0) | (italic ? B_ITALIC_FACE : 0));
		if (fFace == 0)
			fFace = B_REGULAR_FACE;
	}
	fCachedFace = nullptr;
	return B_OK;
}

void BFont::GetFamilyAndStyle(font_family* family, font_style* style) const
{
	// Copies the whole 64-byte array, so the caller's buffer must be a full font_family.
	if (family)
		memcpy(*family, fNames->family, sizeof(font_family));
	if (style)
		memcpy(*style, fNames->style, sizeof(font_style));
}

void BFont::SetSize(float size)
{
	// NaN would pass both range comparisons, hence the isfinite test; infinity therefore ends at
	// 0.1, not at 1000.
	if (!std::isfinite(size) || size < 0.1f)
		size = 0.1f;
	if (size > 1000.0f)
		size = 1000.0f;
	if (size != fSize) {
		fSize = size;
		fCachedFace = nullptr;
	}
}

void BFont::SetFace(uint16 face)
{
	if (face == 0)
		face = B_REGULAR_FACE;
	if (face == fFace)
		return;
	fFace = face;
	bool bold = face & B_BOLD_FACE;
	bool italic = face & B_ITALIC_FACE;
	// Only the bold and italic bits choose the style; the others stay in fFace alone. Bold with
	// underscore (0x22) selects "Bold".
	fNames = kit::FontNames::Of(fNames->family, bold && italic ? "Bold Oblique"
	                                            : bold         ? "Bold"
	                                            : italic       ? "Oblique"
	                                                           : "Book");
	fCachedFace = nullptr;
}

kit::FontFace* BFont::Face_() const
{
	// No lock is held: two threads that both find the cache empty both call Get, and the later
	// store stays. Whatever changes the names, face or size must reset fCachedFace, or the old
	// face would go on measuring.
	kit::FontFace* face = fCachedFace.load(std::memory_order_acquire);
	if (!face) {
		face = kit::FontFace::Get(fNames->family, fNames->style, fFace, fSize);
		fCachedFace.store(face, std::memory_order_release);
	}
	return face;
}

void BFont::Prepare_(const char* glyphs) const
{
	// A string_view must not be built from a NULL pointer, so NULL becomes an empty one.
	kit::FontFace::Prepare(fNames->family, fNames->style, fFace, fSize,
	                       glyphs ? std::string_view(glyphs) : std::string_view());
}

void BFont::GetHeight(font_height* height) const
{
	if (height)
		*height = Face_()->Height();
}

float BFont::StringWidth(const char* string) const
{
	if (!string)
		return 0.0f;
	return Face_()->Width(std::string_view(string));
}

float BFont::StringWidth(const char* string, int32 length) const
{
	// For NULL text BoundedLength gives 0, which matches the empty string put in its place.
	return Face_()->Width(std::string_view(string ? string : "", BoundedLength(string, length)));
}

void BFont::GetStringWidths(const char* strings[], const int32 lengths[], int32 count,
                            float widths[]) const
{
	for (int32 i = 0; i < count; i++)
		widths[i] = StringWidth(strings[i], lengths[i]);
}

void BFont::CopyFrom(const BFont& font, uint32 mask)
{
	// A full copy goes through operator= and so keeps the resolved face, while a partial one drops
	// it below.
	if ((mask & B_FONT_ALL) == B_FONT_ALL) {
		*this = font;
		return;
	}
	if (mask & B_FONT_FAMILY_AND_STYLE) {
		fNames = font.fNames;
		fFace = font.fFace;
	}
	if (mask & B_FONT_SIZE)
		fSize = font.fSize;
	if (mask & B_FONT_SHEAR)
		fShear = font.fShear;
	if (mask & B_FONT_ROTATION)
		fRotation = font.fRotation;
	if (mask & B_FONT_SPACING)
		fSpacing = font.fSpacing;
	if (mask & B_FONT_ENCODING)
		fEncoding = font.fEncoding;
	if (mask & B_FONT_FACE)
		fFace = font.fFace;
	if (mask & B_FONT_FLAGS)
		fFlags = font.fFlags;
	fCachedFace = nullptr;
}

bool BFont::operator==(const BFont& other) const
{
	// Equal pointers settle it quickly; separate pairs with the same text still count as equal.
	const bool sameNames =
	        fNames == other.fNames || (strcmp(fNames->family, other.fNames->family) == 0 &&
	                                   strcmp(fNames->style, other.fNames->style) == 0);
	return sameNames && fSize == other.fSize && fFace == other.fFace && fShear == other.fShear &&
	       fRotation == other.fRotation && fSpacing == other.fSpacing && fFlags == other.fFlags;
}

void BFont::PrintToStream() const
{
	font_height h;
	// Resolves and caches the face if nothing has measured with this font yet.
	GetHeight(&h);
	printf("BFont(family:\"%s\", style:\"%s\", size:%.1f, face:0x%x, ascent:%.2f, descent:%.2f, "
	       "leading:%.2f)\n",
	       fNames->family, fNames->style, fSize, fFace, h.ascent, h.descent, h.leading);
}
