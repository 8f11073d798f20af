// kit::FontFace: the shaping machinery behind BFont for one family, style and
// pixel size: a Pango font description on the kit's private Pango context,
// its vertical metrics, a cache of string widths, the glyph and advance of
// each simple character (so that Latin, Greek and Cyrillic text is measured
// and drawn without shaping it), the shaped layouts of other strings drawn
// last (a panel that moves or is drawn again does not shape its lines
// again), and what each glyph and kept layout inks (which pixels a text
// can touch, for culling and for text that a clip cuts). Faces are made on first use by
// FontFace::Get and live as long as the process.
//
// Threads: any. All Pango work of the process goes through one lock
// (TextLock), since Pango objects are not thread-safe; the width cache has
// the same lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "Font.h"
#include "GlyphCompositor.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_scaled_font cairo_scaled_font_t;
typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoFont PangoFont;

namespace kit {

class FontFace {
public:
	// The face for these values (shared; never NULL).
	static FontFace* Get(const char* family, const char* style, uint16 face, float size);

	// Empties every face's caches of widths and drawn layouts: for after a
	// burst of texts that will not come again (their entries lie all over
	// the heap and keep its pages resident). They fill again as texts are
	// measured and drawn.
	static void DropCaches();

	// Does now what the first face for these values would otherwise do
	// when it is first used: starts fontconfig (its configuration files and
	// font caches: 5-10 ms in a fresh process), matches and opens the font
	// (1-3 ms) and makes the face: HarfBuzz's font of it and its metrics
	// (0.5-1 ms for the first face), and the glyphs and advances of the
	// printable ASCII characters (HarfBuzz's shaping plans of their
	// scripts). About 3 MB resident for the first font, of which the face
	// is 0.9 MB (HarfBuzz's pages and the font's tables), little for more.
	// Then what drawing with it needs first: Cairo's fonts of it, FreeType's
	// face of its file and the autohinter's view of that face, which
	// FreeType makes when it first loads a glyph of the face (it loads the
	// glyphs it takes its alignment zones from): about 0.9 MB for the
	// plain and the bold face, mostly FreeType's own pages, little for
	// another size of a file. And the glyphs of the characters of `glyphs`
	// (simple ones of one font, as a text that Draw draws from single
	// glyphs): each loaded, hinted and rendered, and its boxes known, which
	// a text's first draw would do for each of its glyphs not seen before
	// (15-25 us and 2-3 KB a glyph). Other glyphs wait for their first draw.
	static void Prepare(const char* family, const char* style, uint16 face, float size,
	                    std::string_view glyphs);

	const font_height& Height() const { return fHeight; }
	// The same, always from Pango's metrics of the face's fonts (which
	// shape a sample sentence to find them): what Height must agree with.
	font_height PangoHeight();

	// Width in pixels of `text` as Draw draws it.
	float Width(std::string_view text);
	// The same, always shaped by Pango (no cache, no sum of advances): what
	// Width must agree with.
	float ShapedWidth(std::string_view text);

	// Draws `text` in the current source of `cr` with the left end of its
	// baseline at (x, y) in user space; returns its width.
	float Draw(cairo_t* cr, std::string_view text, double x, double y);
	// The same, always through a Pango layout of the text (no glyphs put
	// together from single characters): what Draw must agree with, pixel
	// for pixel.
	float ShapedDraw(cairo_t* cr, std::string_view text, double x, double y);
	// What Draw at (x, y) inks, in the user space of a context that moves
	// device pixels by whole pixels: the box of the glyphs' outlines, as
	// Cairo reckons them, and for a text drawn from single glyphs (`exact`)
	// the box of the very pixels it inks, edges included (hinting moves
	// them a little past the outlines; Cairo places each glyph's image at
	// its rounded position). False when the text inks nothing. Cheap once
	// the text's characters or its shaped layout have been seen.
	struct Ink {
		double left, top, right, bottom;
		bool exact;
		int64_t pixelLeft, pixelTop, pixelRight, pixelBottom;
	};
	bool InkOf(std::string_view text, double x, double y, Ink* ink);
	// Draws `text` as Draw draws it through a context on `canvas`'s image
	// whose user space is device space moved by the whole pixels
	// (`userX`, `userY`), with an opaque solid source and OVER, but straight
	// into the pixels (GlyphCompositor), with the same bytes. False, with
	// nothing drawn, when Draw would not draw the text from single glyphs,
	// a glyph's image is not known exactly, or the compositor declines;
	// then Draw must draw it. `written`: the device pixels written.
	bool DrawDirect(const GlyphCompositor::Canvas& canvas, int32_t userX, int32_t userY,
	                std::string_view text, double x, double y, float* width,
	                GlyphCompositor::Written* written);

	FontFace(const FontFace&) = delete;
	FontFace& operator=(const FontFace&) = delete;

private:
	using Key = std::tuple<std::string, std::string, uint16, float>;
	static std::map<Key, FontFace*>& Faces();

	static PangoFontDescription* NewDescription(const Key& key);
	FontFace(PangoFontDescription* description);
	~FontFace() = delete; // faces live as long as the process
	// With the text lock held: puts valid UTF-8 for `text` into the layout.
	void SetLayoutText(std::string_view text);

	// With the text lock held: the width of `text` in Pango units when every
	// character is one whose advance simply adds up (Latin, Greek, Cyrillic;
	// no controls or combining marks); false otherwise.
	bool SimpleWidth(std::string_view text, int64_t* units);
	// With the text lock held: draws `text` as the glyphs of its simple
	// characters when all of them have one glyph of one font; false (and
	// nothing drawn) otherwise.
	bool DrawSimple(cairo_t* cr, std::string_view text, double x, double y, float* width);
	// With the text lock held: puts the glyphs of `text` when DrawSimple
	// can draw it into the shared glyph buffer (unless they are there from
	// the call before), each at its offset from the pen in Pango units, and
	// returns their font (`units`: the width), else NULL.
	cairo_scaled_font_t* SimpleGlyphsLocked(std::string_view text, int32_t* units);
	struct SimpleGlyph;
	// With the text lock held: InkOf for the text that SimpleGlyphsLocked
	// just put into the glyph buffer, from each glyph's boxes in fInks.
	bool SimpleInkLocked(cairo_scaled_font_t* scaled, double x, double y, Ink* ink);
	struct GlyphInk;
	// With the text lock held: the boxes of `glyph` (of `scaled`) alone,
	// and its image (kept in fCoverage).
	GlyphInk InkOfGlyph(cairo_scaled_font_t* scaled, uint32_t glyph);
	// With the text lock held: the ink entry of the character of the last
	// run's glyph `i`, made when new.
	GlyphInk& RunInkLocked(cairo_scaled_font_t* scaled, size_t i);
	// With the text lock held: `bytes` bytes that stay where they are as
	// long as the face lives.
	uint8_t* KeepCoverage(size_t bytes);
	// With the text lock held: makes what the first draw of a simple
	// character with this face would make, short of the glyph's own image.
	void PrepareDrawingLocked();
	// With the text lock held: what shaping `codePoint` alone gives.
	const SimpleGlyph& GlyphOf(uint32_t codePoint);
	int32_t AdvanceOf(uint32_t codePoint) { return GlyphOf(codePoint).advance; }
	// With the text lock held: the index of `font` in fFonts (added and
	// referenced when new), or kNoFont when fFonts is full.
	uint8_t FontIndex(PangoFont* font);
	font_height PangoHeightLocked();
	static font_height HeightOf(int ascentUnits, int descentUnits, int heightUnits);
	float ShapedDrawLocked(cairo_t* cr, std::string_view text, double x, double y);
	float ShapedWidthLocked(std::string_view text);
	// With the text lock held: a layout of `text` alone, from the cache of
	// drawn strings (shaped once, then reused until it is the least
	// recently drawn of kMaxDrawnLayouts).
	PangoLayout* DrawnLayout(std::string_view text);
	PangoLayout* NewLayout();

	PangoFontDescription* fDescription;
	PangoLayout* fLayout; // this face's measuring and drawing layout
	// Pango's first font for the description, referenced, when its metrics
	// and simple glyphs can be read from it directly (FontDirect.h); NULL
	// when every figure comes from Pango.
	PangoFont* fDirectFont;
	font_height fHeight;
	// Guarded by TextLock(): widths of whole strings, and each simple
	// character shaped alone: its advance in Pango units (-1: not shaped
	// yet), and its glyph in one of fFonts (kNoFont when it is not a single
	// plain glyph, which only a shaped layout draws right).
	std::unordered_map<std::string, float> fWidths;
	static constexpr uint32_t kSimpleLimit = 0x530;
	static constexpr uint8_t kNoFont = 0xff;
	struct SimpleGlyph {
		int32_t advance = -1;
		uint32_t glyph = 0;
		uint8_t font = kNoFont;
		uint8_t script = 0;    // 0: takes the script of the text around it
		bool inkKnown = false; // its box is in fInks
	};
	// In blocks of kGlyphBlock characters, each made when one of its
	// characters is first seen: a face sees few of them (ASCII; Latin-1,
	// Greek or Cyrillic for some texts), 1.5 KB each instead of 16 KB for
	// all in every face.
	static constexpr uint32_t kGlyphBlock = 128;
	std::unique_ptr<SimpleGlyph[]> fGlyphs[(kSimpleLimit + kGlyphBlock - 1) / kGlyphBlock];
	// With the text lock held: the entry of `codePoint` (below
	// kSimpleLimit), its block made when new.
	SimpleGlyph& GlyphEntry(uint32_t codePoint);
	// Guarded by TextLock(): the boxes of each simple character's glyph
	// from its pen, for those with inkKnown: its outlines' (Cairo's
	// metrics) and, when `exact`, that of the pixels of its image drawn at
	// a whole pixel (from the pen, edges included). Made on the first ink
	// asked for.
	// `drawable`: `image` is the glyph's very image as Cairo draws it (its
	// inked pixels; none for a glyph without ink) and its outlines' box.
	struct GlyphInk {
		double left, top, right, bottom;
		bool inks, exact, drawable;
		int16_t pixelLeft, pixelTop, pixelRight, pixelBottom;
		GlyphCompositor::Image image;
	};
	std::unique_ptr<GlyphInk[]> fInks;
	// Guarded by TextLock(): the glyph images' bytes, in blocks that are
	// never moved or freed (a glyph's inked box: about 100 bytes).
	std::vector<std::unique_ptr<uint8_t[]>> fCoverage;
	size_t fCoverageLeft = 0;
	std::vector<PangoFont*> fFonts; // referenced; fewer than kNoFont
	// Guarded by TextLock(): Cairo's font of each of fFonts (ScaledFontOf),
	// once asked for; it lives as long as the Pango font.
	std::vector<cairo_scaled_font_t*> fScaled;
	// With the text lock held: Cairo's font of fFonts[font], or NULL.
	cairo_scaled_font_t* ScaledFontLocked(uint8_t font);
	// Guarded by TextLock(): the drawn strings' layouts, most recently drawn
	// first, and an index into that list by text.
	struct DrawnText {
		std::string text;
		PangoLayout* layout;
		// The line's ink rectangle (Pango units from the pen), once asked.
		bool inkKnown = false;
		int ink[4] = {};
	};
	std::list<DrawnText> fDrawn;
	std::unordered_map<std::string_view, std::list<DrawnText>::iterator> fDrawnIndex;
};

// The lock of all Pango work in the process.
std::mutex& TextLock();

} // namespace kit
