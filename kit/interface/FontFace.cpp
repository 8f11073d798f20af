// kit::FontFace on Pango and Cairo.
//
// Every face uses one private Pango context on a private Cairo font map, set
// to grey antialiasing, slight hinting of outlines and unhinted metrics: text
// is antialiased, and widths are the fractional advances of the font, the
// same for measuring and drawing on any display. Sizes are absolute (pixels).
// A layout is kept in single-paragraph mode, so a newline in the text is
// drawn as a glyph and never breaks the line. Kerning and ligatures are off:
// then the advance of Latin, Greek or Cyrillic text is the sum of its
// characters' advances, which lets StringWidth add cached advances instead
// of shaping (the text layout measures many substrings), with the same
// result as Pango's. Drawing such a text takes the same short cut: when all
// its characters have one glyph each, of one font, and the text is of one
// script (so that Pango would shape it as one run), the glyphs go to Cairo
// at the positions Pango's renderer would give them, and the pixels are
// Pango's own; other texts are drawn through a shaped layout.
#include "FontFace.h"

#include "FontDirect.h"
#include "FontFileFace.h"

#include <fontconfig/fontconfig.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>

namespace kit {

namespace {

// Width cache entries per face before the cache starts over.
constexpr size_t kMaxCachedWidths = 8192;
// Only texts up to this many bytes are cached (a line of a notice is far
// shorter), so that the cache stays within a few megabytes whatever is
// measured.
constexpr size_t kMaxCachedBytes = 256;
// Shaped layouts kept per face for drawing: a screen full of notices' lines
// several times over, a few hundred kilobytes at most. Longer texts are
// shaped at each draw.
constexpr size_t kMaxDrawnLayouts = 512;

PangoContext* SharedContext()
{
	static PangoContext* context = [] {
		PangoFontMap* map = pango_cairo_font_map_new();
		PangoContext* ctx = pango_font_map_create_context(map);
		g_object_unref(map); // the context keeps it
		cairo_font_options_t* options = cairo_font_options_create();
		cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
		cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
		cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
		pango_cairo_context_set_font_options(ctx, options);
		cairo_font_options_destroy(options);
		pango_context_set_language(ctx, pango_language_from_string("en"));
		return ctx;
	}();
	return context;
}

bool Contains(const char* haystack, const char* needle)
{
	return haystack && strstr(haystack, needle) != nullptr;
}

} // namespace

std::mutex& TextLock()
{
	static std::mutex lock;
	return lock;
}

std::map<FontFace::Key, FontFace*>& FontFace::Faces()
{
	// Guarded by TextLock(); never destroyed, like the faces.
	static auto& faces = *new std::map<Key, FontFace*>();
	return faces;
}

FontFace* FontFace::Get(const char* family, const char* style, uint16 face, float size)
{
	auto& faces = Faces();
	std::lock_guard lock(TextLock());
	Key key(family ? family : "", style ? style : "", face, size);
	auto found = faces.find(key);
	if (found != faces.end())
		return found->second;

	FontFace* result = new FontFace(NewDescription(key));
	faces.emplace(key, result);
	return result;
}

PangoFontDescription* FontFace::NewDescription(const Key& key)
{
	const char* style = std::get<1>(key).c_str();
	const uint16 face = std::get<2>(key);
	PangoFontDescription* description = pango_font_description_new();
	std::string families = std::get<0>(key);
	bool mono = Contains(families.c_str(), "Mono");
	if (families.empty())
		families = "DejaVu Sans";
	// fontconfig falls back to its own choice when the family is missing.
	families += mono ? ",monospace" : ",sans-serif";
	pango_font_description_set_family(description, families.c_str());
	bool bold = (face & B_BOLD_FACE) || Contains(style, "Bold");
	bool italic = (face & B_ITALIC_FACE) || Contains(style, "Italic") || Contains(style, "Oblique");
	pango_font_description_set_weight(description, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
	pango_font_description_set_style(description,
	                                 italic ? PANGO_STYLE_OBLIQUE : PANGO_STYLE_NORMAL);
	pango_font_description_set_absolute_size(description, std::get<3>(key) * PANGO_SCALE);
	return description;
}

PangoLayout* FontFace::NewLayout()
{
	PangoLayout* layout = pango_layout_new(SharedContext());
	pango_layout_set_font_description(layout, fDescription);
	pango_layout_set_single_paragraph_mode(layout, TRUE);
	pango_layout_set_auto_dir(layout, FALSE);
	PangoAttrList* attributes = pango_attr_list_new();
	pango_attr_list_insert(attributes, pango_attr_font_features_new("kern 0, liga 0, clig 0"));
	pango_layout_set_attributes(layout, attributes);
	pango_attr_list_unref(attributes);
	return layout;
}

FontFace::FontFace(PangoFontDescription* description) : fDescription(description)
{
	PangoContext* context = SharedContext();
	fLayout = NewLayout();
	fDirectFont = LoadDirectFont(context, fDescription);

	int ascent = 0, descent = 0, height = 0;
	if (!fDirectFont || !DirectVerticalMetrics(context, fDirectFont, &ascent, &descent, &height)) {
		fHeight = PangoHeightLocked();
		return;
	}
	fHeight = HeightOf(ascent, descent, height);
}

font_height FontFace::HeightOf(int ascent, int descent, int height)
{
	float leading = (height - ascent - descent) / float(PANGO_SCALE);
	return font_height{ascent / float(PANGO_SCALE), descent / float(PANGO_SCALE),
	                   leading > 0 ? leading : 0.0f};
}

font_height FontFace::PangoHeight()
{
	std::lock_guard lock(TextLock());
	return PangoHeightLocked();
}

font_height FontFace::PangoHeightLocked()
{
	// These metrics also shape the language's sample sentence through two
	// layouts, for a mean character width that nothing here reads: 1-2 ms
	// and 2-3 MB in a fresh process, which the direct figures spare.
	PangoFontMetrics* metrics = pango_context_get_metrics(SharedContext(), fDescription, NULL);
	font_height height = HeightOf(pango_font_metrics_get_ascent(metrics),
	                              pango_font_metrics_get_descent(metrics),
	                              pango_font_metrics_get_height(metrics));
	pango_font_metrics_unref(metrics);
	return height;
}

namespace {

void SetValidText(PangoLayout* layout, std::string_view text)
{
	const char* end = nullptr;
	if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), &end)) {
		pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
		return;
	}
	// Each invalid byte becomes U+FFFD, so the text still draws.
	gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
	pango_layout_set_text(layout, valid, -1);
	g_free(valid);
}

} // namespace

void FontFace::SetLayoutText(std::string_view text)
{
	SetValidText(fLayout, text);
}

void FontFace::Prepare(const char* family, const char* style, uint16 face, float size,
                       std::string_view glyphs)
{
	{
		std::lock_guard lock(TextLock());
		// fontconfig's start, here and now. It comes before the font map: a
		// font map made first starts fontconfig in a thread of GLib's own,
		// and the two threads then each read the whole configuration (the
		// later one throws its copy away), and that thread's heap keeps what
		// it read, about 0.4 MB. The font map then finds fontconfig started.
		FcInit();
		SharedContext();
	}
	// The face loads the font through the font map, which keeps the fonts
	// it matched for a description (and the files it opened for them).
	FontFace* prepared = Get(family, style, face, size);
	// The glyph and advance of every printable ASCII character: the first
	// one of each script (Latin letters; digits, spaces and punctuation)
	// makes HarfBuzz's shaping plan for it, which reads the font's
	// substitution and positioning tables. A notice's first layout would
	// otherwise pay for that and for each of its characters.
	{
		std::lock_guard lock(TextLock());
		for (uint32_t c = 0x20; c < 0x7f; c++)
			prepared->GlyphOf(c);
		prepared->PrepareDrawingLocked();
	}
	// Their boxes load, hint and render each glyph (InkOfGlyph), which
	// leaves its image in Cairo's and pixman's glyph caches for the draw.
	Ink ink;
	prepared->InkOf(glyphs, 0.0, 0.0, &ink);
}

void FontFace::DropCaches()
{
	std::lock_guard lock(TextLock());
	for (auto& [key, face] : Faces()) {
		std::unordered_map<std::string, float>().swap(face->fWidths);
		for (DrawnText& drawn : face->fDrawn)
			g_object_unref(drawn.layout);
		face->fDrawn.clear();
		decltype(face->fDrawnIndex)().swap(face->fDrawnIndex);
	}
}

PangoLayout* FontFace::DrawnLayout(std::string_view text)
{
	if (text.size() > kMaxCachedBytes) {
		SetLayoutText(text);
		return fLayout;
	}
	auto found = fDrawnIndex.find(text);
	if (found != fDrawnIndex.end()) {
		fDrawn.splice(fDrawn.begin(), fDrawn, found->second);
		return found->second->layout;
	}
	PangoLayout* layout;
	if (fDrawn.size() >= kMaxDrawnLayouts) {
		// The least recently drawn string gives up its layout.
		auto last = std::prev(fDrawn.end());
		fDrawnIndex.erase(last->text);
		layout = last->layout;
		fDrawn.erase(last);
	} else {
		layout = NewLayout();
	}
	SetValidText(layout, text);
	fDrawn.push_front(DrawnText{std::string(text), layout});
	fDrawnIndex.emplace(fDrawn.front().text, fDrawn.begin());
	return layout;
}

namespace {

// The script class of a simple character: 0 for those that take the script
// of the text around them (Common, Inherited), else the script plus one.
uint8_t ScriptClassOf(uint32_t codePoint)
{
	GUnicodeScript script = g_unichar_get_script(static_cast<gunichar>(codePoint));
	if (script == G_UNICODE_SCRIPT_COMMON || script == G_UNICODE_SCRIPT_INHERITED)
		return 0;
	return static_cast<uint8_t>(std::min<int>(script + 1, 255));
}

// Reads the next character of `text` at `p` when it is a simple one (see
// SimpleWidth); false otherwise.
bool NextSimple(const unsigned char*& p, const unsigned char* end, uint32_t* codePoint,
                uint32_t limit)
{
	uint32_t c = *p;
	if (c < 0x80) {
		p++;
	} else if ((c & 0xe0) == 0xc0 && p + 1 < end && (p[1] & 0xc0) == 0x80) {
		c = ((c & 0x1f) << 6) | (p[1] & 0x3f);
		if (c < 0x80)
			return false; // overlong: Pango's replacement, not ours
		p += 2;
	} else {
		return false;
	}
	// Printable Latin, Greek and Cyrillic only (two-byte UTF-8 below
	// U+0530): no controls (tabs expand), no combining marks.
	if (c < 0x20 || (c >= 0x7f && c < 0xa0) || (c >= 0x300 && c < 0x370) ||
	    (c >= 0x483 && c < 0x48a) || c >= limit)
		return false;
	*codePoint = c;
	return true;
}

} // namespace

FontFace::SimpleGlyph& FontFace::GlyphEntry(uint32_t codePoint)
{
	std::unique_ptr<SimpleGlyph[]>& block = fGlyphs[codePoint / kGlyphBlock];
	if (!block)
		block.reset(new SimpleGlyph[kGlyphBlock]);
	return block[codePoint % kGlyphBlock];
}

const FontFace::SimpleGlyph& FontFace::GlyphOf(uint32_t codePoint)
{
	SimpleGlyph& simple = GlyphEntry(codePoint);
	if (simple.advance >= 0)
		return simple;
	int32_t advance;
	uint32_t glyph;
	if (fDirectFont && DirectGlyph(SharedContext(), fDirectFont, codePoint, &advance, &glyph)) {
		if (uint8_t font = FontIndex(fDirectFont); font != kNoFont) {
			simple.advance = advance;
			simple.script = ScriptClassOf(codePoint);
			simple.glyph = glyph;
			simple.font = font;
			return simple;
		}
	}
	char text[4];
	int length = g_unichar_to_utf8(static_cast<gunichar>(codePoint), text);
	pango_layout_set_text(fLayout, text, length);
	PangoRectangle logical;
	pango_layout_get_extents(fLayout, NULL, &logical);
	simple.advance = logical.width;
	simple.script = ScriptClassOf(codePoint);
	// Drawn from its glyph only when Pango gives it one plain glyph, placed
	// at the pen: a soft hyphen, which Pango shows or hides by where the
	// line ends, always goes through a layout.
	PangoLayoutLine* line = pango_layout_get_line_readonly(fLayout, 0);
	if (codePoint == 0xad || !line || !line->runs || line->runs->next)
		return simple;
	const auto* run = static_cast<const PangoGlyphItem*>(line->runs->data);
	if (run->glyphs->num_glyphs != 1 || run->y_offset != 0 || run->start_x_offset != 0 ||
	    run->end_x_offset != 0)
		return simple;
	const PangoGlyphInfo& info = run->glyphs->glyphs[0];
	if (info.glyph == PANGO_GLYPH_EMPTY || (info.glyph & PANGO_GLYPH_UNKNOWN_FLAG) ||
	    info.attr.is_color || info.geometry.x_offset != 0 || info.geometry.y_offset != 0 ||
	    info.geometry.width != logical.width || !PANGO_IS_CAIRO_FONT(run->item->analysis.font))
		return simple;
	const uint8_t font = FontIndex(run->item->analysis.font);
	if (font == kNoFont)
		return simple;
	simple.glyph = info.glyph;
	simple.font = font;
	return simple;
}

uint8_t FontFace::FontIndex(PangoFont* font)
{
	auto known = std::find(fFonts.begin(), fFonts.end(), font);
	if (known == fFonts.end()) {
		if (fFonts.size() >= kNoFont)
			return kNoFont;
		g_object_ref(font);
		known = fFonts.insert(fFonts.end(), font);
	}
	return static_cast<uint8_t>(known - fFonts.begin());
}

cairo_scaled_font_t* FontFace::ScaledFontLocked(uint8_t font)
{
	if (fScaled.size() <= font)
		fScaled.resize(size_t(font) + 1, nullptr);
	if (!fScaled[font])
		fScaled[font] = ScaledFontOf(fFonts[font]);
	return fScaled[font];
}

bool FontFace::SimpleWidth(std::string_view text, int64_t* units)
{
	int64_t total = 0;
	const auto* p = reinterpret_cast<const unsigned char*>(text.data());
	const auto* end = p + text.size();
	while (p < end) {
		uint32_t c;
		if (!NextSimple(p, end, &c, kSimpleLimit))
			return false;
		total += AdvanceOf(c);
	}
	*units = total;
	return true;
}

namespace {

// Guarded by TextLock(): the glyphs of the last text SimpleGlyphsLocked
// made (each at its offset from the pen in Pango units), the character of
// each, and which text and face they are of: a text's ink is asked for
// right before it is drawn, and its glyphs are then made once. Kept
// between calls so that drawing allocates nothing once it has seen its
// longest text.
struct SimpleRun {
	std::vector<cairo_glyph_t> glyphs;
	std::vector<uint32_t> codes;
	std::vector<cairo_glyph_t> placed;           // as drawn: at the pen
	std::vector<GlyphCompositor::Placed> direct; // as DrawDirect draws them
	const FontFace* face = nullptr;              // NULL: the run is of no text
	std::string text;
	cairo_scaled_font_t* scaled = nullptr;
	int32_t units = 0;
};

SimpleRun& LastRun()
{
	static SimpleRun& run = *new SimpleRun();
	return run;
}

} // namespace

cairo_scaled_font_t* FontFace::SimpleGlyphsLocked(std::string_view text, int32_t* units)
{
	SimpleRun& run = LastRun();
	if (run.face == this && text == run.text) {
		*units = run.units;
		return run.scaled;
	}
	run.face = nullptr;
	std::vector<cairo_glyph_t>& glyphs = run.glyphs;
	std::vector<uint32_t>& codes = run.codes;
	glyphs.clear();
	codes.clear();
	int32_t position = 0; // Pango units from the pen
	uint8_t font = kNoFont;
	uint8_t script = 0;
	const auto* p = reinterpret_cast<const unsigned char*>(text.data());
	const auto* end = p + text.size();
	while (p < end) {
		uint32_t c;
		if (!NextSimple(p, end, &c, kSimpleLimit))
			return nullptr;
		const SimpleGlyph& simple = GlyphOf(c);
		if (simple.font == kNoFont || (font != kNoFont && simple.font != font))
			return nullptr;
		// Pango shapes each script as a run of its own, each placed from
		// its own start: only a text of one script is placed as here.
		if (simple.script != 0 && script != 0 && simple.script != script)
			return nullptr;
		if (position > INT32_MAX - simple.advance)
			return nullptr;
		font = simple.font;
		if (simple.script != 0)
			script = simple.script;
		glyphs.push_back(cairo_glyph_t{simple.glyph, static_cast<double>(position), 0.0});
		codes.push_back(c);
		position += simple.advance;
	}
	if (glyphs.empty())
		return nullptr;
	cairo_scaled_font_t* scaled = ScaledFontLocked(font);
	if (!scaled)
		return nullptr;
	run.face = this;
	run.text.assign(text.data(), text.size());
	run.scaled = scaled;
	run.units = position;
	*units = position;
	return scaled;
}

bool FontFace::DrawSimple(cairo_t* cr, std::string_view text, double x, double y, float* width)
{
	int32_t units = 0;
	cairo_scaled_font_t* scaled = SimpleGlyphsLocked(text, &units);
	if (!scaled)
		return false;
	SimpleRun& run = LastRun();
	cairo_save(cr);
	// The pen as Pango's renderer reads it back from the context, and each
	// glyph at the pen plus its offset in Pango units, in the same
	// arithmetic: the same doubles, so the same pixels.
	cairo_move_to(cr, x, y);
	double penX = 0, penY = 0;
	cairo_get_current_point(cr, &penX, &penY);
	run.placed.resize(run.glyphs.size());
	for (size_t i = 0; i < run.glyphs.size(); i++)
		run.placed[i] =
		        cairo_glyph_t{run.glyphs[i].index, penX + run.glyphs[i].x / PANGO_SCALE, penY};
	cairo_set_scaled_font(cr, scaled);
	cairo_show_glyphs(cr, run.placed.data(), static_cast<int>(run.placed.size()));
	cairo_restore(cr);
	*width = units / float(PANGO_SCALE);
	return true;
}

namespace {

// The scaled font Cairo draws `scaled` with on an image surface,
// referenced: Cairo fills the options that the font leaves at their default
// from the surface's, which makes another scaled font, with a glyph cache
// of its own. Its boxes are those of `scaled` (the same for every glyph of
// the installed faces), and asked of it they come with the glyph's image:
// each glyph is loaded once for both. Asked of `scaled`, FreeType would load
// the glyph's outline once more, a third of what a glyph drawn for the
// first time costs.
cairo_scaled_font_t* DrawingFontOf(cairo_scaled_font_t* scaled)
{
	// Guarded by TextLock(), like every caller.
	static cairo_surface_t* const target = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
	cairo_t* cr = cairo_create(target);
	cairo_set_scaled_font(cr, scaled);
	cairo_scaled_font_t* drawing = cairo_get_scaled_font(cr);
	if (cairo_scaled_font_status(drawing) != CAIRO_STATUS_SUCCESS)
		drawing = scaled;
	cairo_scaled_font_reference(drawing);
	cairo_destroy(cr);
	return drawing;
}

} // namespace

void FontFace::PrepareDrawingLocked()
{
	// A letter that nearly every text has. The font that draws it when the
	// text is simple (GlyphOf) is that of the first glyph drawn.
	const SimpleGlyph& letter = GlyphOf('e');
	if (letter.font == kNoFont)
		return;
	// Pango's font of it makes Cairo's font and FreeType's face of the
	// font's file; the font Cairo draws it with on an image surface is
	// another (DrawingFontOf). Its first glyph's box loads the glyph, and
	// with it the autohinter's view of the face, which the first notice
	// would otherwise make.
	cairo_scaled_font_t* scaled = ScaledFontLocked(letter.font);
	if (!scaled)
		return;
	cairo_scaled_font_t* drawing = DrawingFontOf(scaled);
	cairo_glyph_t glyph = {letter.glyph, 0.0, 0.0};
	cairo_text_extents_t extents;
	cairo_scaled_font_glyph_extents(drawing, &glyph, 1, &extents);
	cairo_scaled_font_destroy(drawing);
}

FontFace::GlyphInk FontFace::InkOfGlyph(cairo_scaled_font_t* scaled, uint32_t index)
{
	GlyphInk ink = {0, 0, -1, -1, false, false, false, 0, 0, 0, 0, {}};
	cairo_glyph_t alone = {index, 0.0, 0.0};
	cairo_text_extents_t extents;
	cairo_scaled_font_t* drawing = DrawingFontOf(scaled);
	cairo_scaled_font_glyph_extents(drawing, &alone, 1, &extents);
	cairo_scaled_font_destroy(drawing);
	// Cairo's ink extents leave out glyphs without an outline's area; such
	// a glyph draws nothing, and its box is its pen's point.
	if (!(extents.width > 0 && extents.height > 0)) {
		ink.drawable = true;
		return ink;
	}
	ink.inks = true;
	ink.left = extents.x_bearing;
	ink.top = extents.y_bearing;
	ink.right = extents.x_bearing + extents.width;
	ink.bottom = extents.y_bearing + extents.height;
	if (extents.width > 1000 || extents.height > 1000 || std::fabs(ink.left) > 1000 ||
	    std::fabs(ink.top) > 1000)
		return ink; // no image made: the outlines' box, with room, stands for it
	// The glyph's image drawn alone at a whole pixel, with room around its
	// outlines for what hinting moves: its coverage shows the pixels it
	// inks wherever it is drawn at a whole pixel.
	constexpr int kRoom = 4;
	const int penX = kRoom + 1 - int(std::floor(ink.left));
	const int penY = kRoom + 1 - int(std::floor(ink.top));
	const int width = int(std::ceil(extents.width)) + 2 * kRoom + 3;
	const int height = int(std::ceil(extents.height)) + 2 * kRoom + 3;
	cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
	cairo_t* cr = cairo_create(surface);
	cairo_set_scaled_font(cr, scaled);
	alone.x = penX;
	alone.y = penY;
	cairo_show_glyphs(cr, &alone, 1);
	cairo_destroy(cr);
	cairo_surface_flush(surface);
	if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
		const unsigned char* data = cairo_image_surface_get_data(surface);
		const int stride = cairo_image_surface_get_stride(surface);
		int left = width, top = height, right = -1, bottom = -1;
		for (int row = 0; row < height; row++) {
			for (int column = 0; column < width; column++) {
				if (data[row * stride + column] == 0)
					continue;
				left = std::min(left, column);
				right = std::max(right, column);
				top = std::min(top, row);
				bottom = std::max(bottom, row);
			}
		}
		// An image that reaches the edge may have been cut: not exact.
		// Cairo's box of the outlines is in 24.8 fixed point, rounded to
		// the nearest (the extents are its doubles).
		ink.image.box[0] = int32_t(std::nearbyint(extents.x_bearing * 256));
		ink.image.box[1] = int32_t(std::nearbyint(extents.y_bearing * 256));
		ink.image.box[2] = int32_t(std::nearbyint((extents.x_bearing + extents.width) * 256));
		ink.image.box[3] = int32_t(std::nearbyint((extents.y_bearing + extents.height) * 256));
		if (right < 0) {
			ink.inks = false;
			ink.drawable = true;
		} else if (left > 0 && top > 0 && right < width - 1 && bottom < height - 1) {
			ink.exact = true;
			ink.pixelLeft = int16_t(left - penX);
			ink.pixelTop = int16_t(top - penY);
			ink.pixelRight = int16_t(right - penX);
			ink.pixelBottom = int16_t(bottom - penY);
			// The inked box of the image, kept for drawing it, its rows
			// widened with no ink to whole groups of four pixels (which
			// the compositor blends at once; no ink leaves a pixel as it
			// was).
			const int w = right - left + 1, h = bottom - top + 1;
			const int kept = (w + 3) & ~3;
			uint8_t* coverage = KeepCoverage(size_t(kept) * h);
			memset(coverage, 0, size_t(kept) * h);
			for (int row = 0; row < h; row++)
				memcpy(coverage + row * kept, data + (top + row) * stride + left, size_t(w));
			ink.image.coverage = coverage;
			ink.image.left = ink.pixelLeft;
			ink.image.top = ink.pixelTop;
			ink.image.width = uint16_t(kept);
			ink.image.height = uint16_t(h);
			ink.drawable = true;
		}
	}
	cairo_surface_destroy(surface);
	return ink;
}

namespace {

// The whole pixels Cairo may place a glyph at for `position` (user space,
// a whole-pixel translation of device space): it rounds the glyph's place
// to the nearest pixel, and the pen it starts from went through its 24.8
// fixed point.
int64_t RoundedDown(double position)
{
	return int64_t(std::floor(std::clamp(position - 1.0 / 256, -1e9, 1e9) + 0.5));
}
int64_t RoundedUp(double position)
{
	return int64_t(std::floor(std::clamp(position + 1.0 / 256, -1e9, 1e9) + 0.5));
}

} // namespace

uint8_t* FontFace::KeepCoverage(size_t bytes)
{
	constexpr size_t kBlock = 4096;
	if (bytes > kBlock / 4) {
		// A large glyph gets a block of its own, before the one being
		// filled (the last).
		fCoverage.emplace(fCoverage.begin(), new uint8_t[bytes]);
		return fCoverage.front().get();
	}
	if (bytes > fCoverageLeft) {
		fCoverage.emplace_back(new uint8_t[kBlock]);
		fCoverageLeft = kBlock;
	}
	uint8_t* kept = fCoverage.back().get() + (kBlock - fCoverageLeft);
	fCoverageLeft -= bytes;
	return kept;
}

FontFace::GlyphInk& FontFace::RunInkLocked(cairo_scaled_font_t* scaled, size_t i)
{
	if (!fInks)
		fInks.reset(new GlyphInk[kSimpleLimit]);
	const uint32_t code = LastRun().codes[i];
	SimpleGlyph& simple = GlyphEntry(code);
	GlyphInk& glyph = fInks[code];
	if (!simple.inkKnown) {
		glyph = InkOfGlyph(scaled, LastRun().glyphs[i].index);
		simple.inkKnown = true;
	}
	return glyph;
}

bool FontFace::DrawDirect(const GlyphCompositor::Canvas& canvas, int32_t userX, int32_t userY,
                          std::string_view text, double x, double y, float* width,
                          GlyphCompositor::Written* written)
{
	if (text.empty())
		return false;
	const double deviceX = x + userX, deviceY = y + userY;
	if (!(std::fabs(deviceX) < (1 << 22) && std::fabs(deviceY) < (1 << 22)))
		return false;
	std::lock_guard lock(TextLock());
	int32_t units = 0;
	cairo_scaled_font_t* scaled = SimpleGlyphsLocked(text, &units);
	if (!scaled)
		return false;
	SimpleRun& run = LastRun();
	// The pen as DrawSimple's context holds it (its device point in 24.8
	// fixed point, rounded to the nearest, back in user space), each glyph
	// at it plus its offset, moved to device space and rounded to a pixel
	// as Cairo does: the same doubles as there.
	const double penX = std::nearbyint(deviceX * 256) / 256 - userX;
	const double penY = std::nearbyint(deviceY * 256) / 256 - userY;
	const int32_t pixelY = int32_t(std::floor(penY + userY + 0.5));
	run.direct.resize(run.glyphs.size());
	for (size_t i = 0; i < run.glyphs.size(); i++) {
		const GlyphInk& glyph = RunInkLocked(scaled, i);
		if (!glyph.drawable)
			return false;
		const double glyphX = (penX + run.glyphs[i].x / PANGO_SCALE) + userX;
		run.direct[i] =
		        GlyphCompositor::Placed{int32_t(std::floor(glyphX + 0.5)), pixelY, &glyph.image};
	}
	if (!GlyphCompositor::Draw(canvas, run.direct.data(), run.direct.size(), written))
		return false;
	*width = units / float(PANGO_SCALE);
	return true;
}

bool FontFace::SimpleInkLocked(cairo_scaled_font_t* scaled, double x, double y, Ink* ink)
{
	// What cairo_scaled_font_glyph_extents gives for the whole text: the
	// union of the boxes of the glyphs that ink something, each at its
	// place; and the union of their images' pixels.
	bool inked = false;
	ink->exact = true;
	const int64_t pixelTop = RoundedDown(y), pixelBottom = RoundedUp(y);
	const std::vector<cairo_glyph_t>& glyphs = LastRun().glyphs;
	for (size_t i = 0; i < glyphs.size(); i++) {
		const GlyphInk& glyph = RunInkLocked(scaled, i);
		if (!glyph.inks)
			continue;
		const double glyphX = x + glyphs[i].x / PANGO_SCALE;
		const int64_t left = RoundedDown(glyphX) + glyph.pixelLeft;
		const int64_t right = RoundedUp(glyphX) + glyph.pixelRight;
		if (!inked) {
			ink->left = glyphX + glyph.left;
			ink->right = glyphX + glyph.right;
			ink->top = y + glyph.top;
			ink->bottom = y + glyph.bottom;
			ink->pixelLeft = left;
			ink->pixelRight = right;
			ink->pixelTop = pixelTop + glyph.pixelTop;
			ink->pixelBottom = pixelBottom + glyph.pixelBottom;
			inked = true;
		} else {
			ink->left = std::min(ink->left, glyphX + glyph.left);
			ink->right = std::max(ink->right, glyphX + glyph.right);
			ink->top = std::min(ink->top, y + glyph.top);
			ink->bottom = std::max(ink->bottom, y + glyph.bottom);
			ink->pixelLeft = std::min(ink->pixelLeft, left);
			ink->pixelRight = std::max(ink->pixelRight, right);
			ink->pixelTop = std::min<int64_t>(ink->pixelTop, pixelTop + glyph.pixelTop);
			ink->pixelBottom = std::max<int64_t>(ink->pixelBottom, pixelBottom + glyph.pixelBottom);
		}
		ink->exact = ink->exact && glyph.exact;
	}
	return inked;
}

bool FontFace::InkOf(std::string_view text, double x, double y, Ink* ink)
{
	if (text.empty())
		return false;
	std::lock_guard lock(TextLock());
	int32_t units = 0;
	if (cairo_scaled_font_t* scaled = SimpleGlyphsLocked(text, &units))
		return SimpleInkLocked(scaled, x, y, ink);
	PangoLayout* layout = DrawnLayout(text);
	// A text short enough to be kept is the first of the drawn ones now.
	DrawnText* kept = text.size() <= kMaxCachedBytes ? &fDrawn.front() : nullptr;
	PangoRectangle rect;
	if (kept && kept->inkKnown) {
		rect = PangoRectangle{kept->ink[0], kept->ink[1], kept->ink[2], kept->ink[3]};
	} else {
		PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
		if (!line)
			return false;
		pango_layout_line_get_extents(line, &rect, NULL);
		if (kept) {
			kept->inkKnown = true;
			kept->ink[0] = rect.x;
			kept->ink[1] = rect.y;
			kept->ink[2] = rect.width;
			kept->ink[3] = rect.height;
		}
	}
	if (rect.width <= 0 || rect.height <= 0)
		return false;
	ink->left = x + double(rect.x) / PANGO_SCALE;
	ink->top = y + double(rect.y) / PANGO_SCALE;
	ink->right = ink->left + double(rect.width) / PANGO_SCALE;
	ink->bottom = ink->top + double(rect.height) / PANGO_SCALE;
	ink->exact = false;
	return true;
}

float FontFace::Width(std::string_view text)
{
	if (text.empty())
		return 0.0f;
	std::lock_guard lock(TextLock());
	int64_t units = 0;
	if (SimpleWidth(text, &units))
		return units / float(PANGO_SCALE);
	if (text.size() > kMaxCachedBytes)
		return ShapedWidthLocked(text);
	auto found = fWidths.find(std::string(text));
	if (found != fWidths.end())
		return found->second;
	float width = ShapedWidthLocked(text);
	if (fWidths.size() >= kMaxCachedWidths)
		fWidths.clear();
	fWidths.emplace(text, width);
	return width;
}

float FontFace::ShapedWidth(std::string_view text)
{
	std::lock_guard lock(TextLock());
	return ShapedWidthLocked(text);
}

float FontFace::ShapedWidthLocked(std::string_view text)
{
	SetLayoutText(text);
	PangoRectangle logical;
	pango_layout_get_extents(fLayout, NULL, &logical);
	return logical.width / float(PANGO_SCALE);
}

float FontFace::Draw(cairo_t* cr, std::string_view text, double x, double y)
{
	if (text.empty() || !cr)
		return 0.0f;
	std::lock_guard lock(TextLock());
	float width = 0.0f;
	if (DrawSimple(cr, text, x, y, &width))
		return width;
	return ShapedDrawLocked(cr, text, x, y);
}

float FontFace::ShapedDraw(cairo_t* cr, std::string_view text, double x, double y)
{
	if (text.empty() || !cr)
		return 0.0f;
	std::lock_guard lock(TextLock());
	return ShapedDrawLocked(cr, text, x, y);
}

float FontFace::ShapedDrawLocked(cairo_t* cr, std::string_view text, double x, double y)
{
	PangoLayoutLine* line = pango_layout_get_line_readonly(DrawnLayout(text), 0);
	if (!line)
		return 0.0f;
	PangoRectangle logical;
	pango_layout_line_get_extents(line, NULL, &logical);
	cairo_save(cr);
	cairo_move_to(cr, x, y);
	pango_cairo_show_layout_line(cr, line);
	cairo_restore(cr);
	return logical.width / float(PANGO_SCALE);
}

} // namespace kit
