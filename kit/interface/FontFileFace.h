// The Cairo font that draws a Pango font, made so that FreeType reads the
// font file from the bytes HarfBuzz has mapped already. Pango shapes with
// HarfBuzz's face of the file, and Cairo, left to itself, opens the same
// file once more for FreeType: two mappings of one file, whose common pages
// (the character map, the metrics and the other tables both read) are
// resident twice, about 130-170 KB for each font a notice draws with.
//
// Threads: with the text lock (FontFace.h) held, like all Pango work.
#pragma once

typedef struct _cairo_scaled_font cairo_scaled_font_t;
typedef struct _PangoFont PangoFont;

namespace kit {

// pango_cairo_font_get_scaled_font for `font`; the first call for a
// fontconfig font whose Cairo font Pango has not made yet makes it on a
// FreeType face of HarfBuzz's bytes of its file (shared by every font of
// that file and face index). NULL when Cairo has no font for it.
cairo_scaled_font_t* ScaledFontOf(PangoFont* font);

} // namespace kit
