// kit::FontFace on Pango and Cairo.
//
// Every face uses one private Pango context on a private Cairo font map, set
// to grey antialiasing, slight hinting of outlines and unhinted metrics: text
// is antialiased, and widths are the fractional advances of the font, the
// same for measuring and drawing on any display. Sizes are absolute (pixels).
// A layout is kept in single-paragraph mode, so a newline in the text is
// drawn as a glyph and never breaks the line.
#include "FontFace.h"

#include <glib.h>
#include <pango/pangocairo.h>

#include <cstring>
#include <map>
#include <memory>
#include <tuple>

namespace kit {

namespace {

// Width cache entries per face before the cache starts over.
constexpr size_t kMaxCachedWidths = 8192;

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

FontFace* FontFace::Get(const char* family, const char* style, uint16 face, float size)
{
	using Key = std::tuple<std::string, std::string, uint16, float>;
	static std::map<Key, FontFace*> faces; // guarded by TextLock()

	std::lock_guard lock(TextLock());
	Key key(family ? family : "", style ? style : "", face, size);
	auto found = faces.find(key);
	if (found != faces.end())
		return found->second;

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
	pango_font_description_set_absolute_size(description, size * PANGO_SCALE);

	FontFace* result = new FontFace(description);
	faces.emplace(key, result);
	return result;
}

FontFace::FontFace(PangoFontDescription* description) : fDescription(description)
{
	PangoContext* context = SharedContext();
	fLayout = pango_layout_new(context);
	pango_layout_set_font_description(fLayout, fDescription);
	pango_layout_set_single_paragraph_mode(fLayout, TRUE);
	pango_layout_set_auto_dir(fLayout, FALSE);

	PangoFontMetrics* metrics = pango_context_get_metrics(context, fDescription, NULL);
	float ascent = pango_font_metrics_get_ascent(metrics) / float(PANGO_SCALE);
	float descent = pango_font_metrics_get_descent(metrics) / float(PANGO_SCALE);
	float height = pango_font_metrics_get_height(metrics) / float(PANGO_SCALE);
	pango_font_metrics_unref(metrics);
	float leading = height - ascent - descent;
	fHeight = font_height{ascent, descent, leading > 0 ? leading : 0.0f};
}

void FontFace::SetLayoutText(std::string_view text)
{
	const char* end = nullptr;
	if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), &end)) {
		pango_layout_set_text(fLayout, text.data(), static_cast<int>(text.size()));
		return;
	}
	// Each invalid byte becomes U+FFFD, so the text still draws.
	gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
	pango_layout_set_text(fLayout, valid, -1);
	g_free(valid);
}

float FontFace::Width(std::string_view text)
{
	if (text.empty())
		return 0.0f;
	std::lock_guard lock(TextLock());
	auto found = fWidths.find(std::string(text));
	if (found != fWidths.end())
		return found->second;
	SetLayoutText(text);
	PangoRectangle logical;
	pango_layout_get_extents(fLayout, NULL, &logical);
	float width = logical.width / float(PANGO_SCALE);
	if (fWidths.size() >= kMaxCachedWidths)
		fWidths.clear();
	fWidths.emplace(text, width);
	return width;
}

float FontFace::Draw(cairo_t* cr, std::string_view text, double x, double y)
{
	if (text.empty() || !cr)
		return 0.0f;
	std::lock_guard lock(TextLock());
	SetLayoutText(text);
	PangoLayoutLine* line = pango_layout_get_line_readonly(fLayout, 0);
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
