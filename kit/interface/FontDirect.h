// What Pango gives for the plain cases of a face, read straight from the
// face's first font through HarfBuzz, without a Pango layout: its vertical
// metrics, and the glyph and advance of a character shaped alone. A fresh
// process's first layout of a face costs 1-2 ms and about 2 MB (Pango's
// itemizer and font sets, the fonts sorted by fontconfig for fallback); a
// notice in Latin script needs none of it. Each function answers only
// where its figures are Pango's own, and says so; otherwise the caller
// asks Pango.
//
// Threads: with the text lock (FontFace.h) held, like all Pango work.
#pragma once

#include <cstdint>

typedef struct _PangoContext PangoContext;
typedef struct _PangoFont PangoFont;
typedef struct _PangoFontDescription PangoFontDescription;

namespace kit {

// The first font Pango picks for `description`, referenced, when these
// shortcuts apply to it: a fontconfig font with unhinted metrics, no
// transform and no colour glyphs. NULL otherwise.
PangoFont* LoadDirectFont(PangoContext* context, const PangoFontDescription* description);

// The ascent, descent and line height in Pango units that
// pango_context_get_metrics gives for the description `font` was loaded
// for: true when the font has every character of the language's sample
// sentence (Pango takes the largest extents of the fonts that draw it).
bool DirectVerticalMetrics(PangoContext* context, PangoFont* font, int* ascent, int* descent,
                           int* height);

// The advance (Pango units, rounded as the context rounds glyph positions)
// and the glyph that a layout of `codePoint` alone gives in `font`: true
// when Pango would draw it as one glyph of this font at the pen, which is
// so for Latin and script-less characters the font has (the context's
// language applies to them unchanged).
bool DirectGlyph(PangoContext* context, PangoFont* font, uint32_t codePoint, int32_t* advance,
                 uint32_t* glyph);

} // namespace kit
