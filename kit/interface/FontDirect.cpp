// HarfBuzz in place of a Pango layout, for what the two agree on exactly.
//
// Pango's figures come from the same HarfBuzz font (pango_font_get_hb_font):
// the metrics are its extents, and a character alone is one item whose
// font is the first of the font set that has the character, shaped with
// the font's own features and the layout's, then rounded to whole pixels
// when the context rounds glyph positions. The item's language is the
// context's for Latin and script-less characters only (another script
// brings a language of its own, and with it perhaps another font), so only
// those are shaped here. FontTest compares every character below U+0530
// in several families, styles and sizes with what a layout gives.
#include "FontDirect.h"

#include <fontconfig/fontconfig.h>
#include <glib.h>
#include <harfbuzz/hb-ot.h>
#include <harfbuzz/hb.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-font.h>

namespace kit {

namespace {

// The features every FontFace layout sets (FontFace::NewLayout).
constexpr const char* kLayoutFeatures[] = {"kern 0", "liga 0", "clig 0"};

bool HasColor(PangoFont* font)
{
	// fontconfig states it for every font it has scanned (its FC_COLOR comes
	// from the same colour tables); only a pattern without the property
	// (a font cache of an older fontconfig) needs the tables looked at,
	// which costs a fresh process a few hundred kilobytes of HarfBuzz.
	FcBool color = FcFalse;
	FcPattern* pattern = pango_fc_font_get_pattern(PANGO_FC_FONT(font));
	if (pattern && FcPatternGetBool(pattern, FC_COLOR, 0, &color) == FcResultMatch)
		return color;
	hb_face_t* face = hb_font_get_face(pango_font_get_hb_font(font));
	return hb_ot_color_has_layers(face) || hb_ot_color_has_png(face) || hb_ot_color_has_svg(face);
}

} // namespace

PangoFont* LoadDirectFont(PangoContext* context, const PangoFontDescription* description)
{
	PangoFont* font = pango_context_load_font(context, description);
	if (!font)
		return nullptr;
	if (!PANGO_IS_FC_FONT(font) || PANGO_FC_FONT(font)->is_hinted ||
	    PANGO_FC_FONT(font)->is_transformed || !pango_font_get_hb_font(font) || HasColor(font)) {
		g_object_unref(font);
		return nullptr;
	}
	return font;
}

bool DirectVerticalMetrics(PangoContext* context, PangoFont* font, int* ascent, int* descent,
                           int* height)
{
	const char* sample = pango_language_get_sample_string(pango_context_get_language(context));
	for (const char* p = sample; *p != '\0'; p = g_utf8_next_char(p)) {
		if (!pango_font_has_char(font, g_utf8_get_char(p)))
			return false;
	}
	hb_font_extents_t extents;
	hb_font_get_extents_for_direction(pango_font_get_hb_font(font), HB_DIRECTION_LTR, &extents);
	*ascent = extents.ascender;
	*descent = -extents.descender;
	*height = extents.ascender - extents.descender + extents.line_gap;
	return true;
}

bool DirectGlyph(PangoContext* context, PangoFont* font, uint32_t codePoint, int32_t* advance,
                 uint32_t* glyph)
{
	const GUnicodeScript script = g_unichar_get_script(static_cast<gunichar>(codePoint));
	if (script != G_UNICODE_SCRIPT_COMMON && script != G_UNICODE_SCRIPT_LATIN)
		return false;
	if (!pango_font_has_char(font, static_cast<gunichar>(codePoint)))
		return false;

	hb_feature_t features[32];
	guint count = 0;
	pango_font_get_features(font, features, G_N_ELEMENTS(features) - G_N_ELEMENTS(kLayoutFeatures),
	                        &count);
	for (const char* feature : kLayoutFeatures) {
		if (hb_feature_from_string(feature, -1, &features[count]))
			count++;
	}

	hb_buffer_t* buffer = hb_buffer_create();
	char text[6];
	const int length = g_unichar_to_utf8(static_cast<gunichar>(codePoint), text);
	hb_buffer_add_utf8(buffer, text, length, 0, length);
	hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
	hb_buffer_set_script(buffer,
	                     script == G_UNICODE_SCRIPT_LATIN ? HB_SCRIPT_LATIN : HB_SCRIPT_COMMON);
	hb_buffer_set_language(
	        buffer, hb_language_from_string(
	                        pango_language_to_string(pango_context_get_language(context)), -1));
	hb_buffer_set_flags(buffer,
	                    static_cast<hb_buffer_flags_t>(HB_BUFFER_FLAG_BOT | HB_BUFFER_FLAG_EOT));
	hb_shape(pango_font_get_hb_font(font), buffer, features, count);

	unsigned int glyphs = 0;
	const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &glyphs);
	const hb_glyph_position_t* position = hb_buffer_get_glyph_positions(buffer, nullptr);
	// One real glyph at the pen, as Pango draws a simple character.
	const bool plain = glyphs == 1 && info[0].codepoint != 0 && position[0].x_offset == 0 &&
	                   position[0].y_offset == 0 && position[0].x_advance >= 0;
	if (plain) {
		int32_t units = position[0].x_advance;
		if (pango_context_get_round_glyph_positions(context))
			units = PANGO_UNITS_ROUND(units);
		*advance = units;
		*glyph = info[0].codepoint;
	}
	hb_buffer_destroy(buffer);
	return plain;
}

} // namespace kit
