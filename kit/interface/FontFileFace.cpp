// Cairo takes a FreeType face for a font from its fontconfig pattern
// (FC_FT_FACE) when the pattern has one, and opens the pattern's file
// otherwise; either way it reads the other properties (hinting, antialias,
// emboldening, the matrix) from the same pattern, so the glyphs are the
// same. Pango makes a font's Cairo font face from its pattern when the
// font's scaled font is first asked for. So the face is put into the
// pattern for that one call and taken out again at once: the pattern is
// left as Pango keeps it (its caches look fonts up by it).
//
// The faces, their library and HarfBuzz's bytes live as long as the
// process, as the fonts do.
#include "FontFileFace.h"

#include <cairo-ft.h>
#include <fontconfig/fcfreetype.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <harfbuzz/hb.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-font.h>

#include <map>
#include <set>
#include <utility>

namespace kit {

namespace {

struct SharedFaces {
	FT_Library library = nullptr;
	bool failed = false;
	// By the first byte of HarfBuzz's data of the file and the face index:
	// the face, and HarfBuzz's blob of the file, referenced (its bytes are
	// the face's).
	struct Face {
		FT_Face face;
		hb_blob_t* blob;
	};
	std::map<std::pair<const char*, int>, Face> faces;
	std::set<PangoFont*> seen; // fonts asked for before (not referenced)
};

SharedFaces& Shared()
{
	static SharedFaces& shared = *new SharedFaces();
	return shared;
}

// The FreeType face of `font`'s file on HarfBuzz's bytes of it (made once),
// or NULL when there is none to share.
FT_Face FaceOnHarfBuzzBytes(PangoFont* font, FcPattern* pattern, bool* made)
{
	SharedFaces& shared = Shared();
	*made = false;
	int index = 0;
	if (FcPatternGetInteger(pattern, FC_INDEX, 0, &index) != FcResultMatch)
		index = 0;
	hb_font_t* hbFont = pango_font_get_hb_font(font);
	if (!hbFont)
		return nullptr;
	// Pango makes a file's face from a blob of the whole file: that blob is
	// the face's table 0. A face made otherwise has no such blob.
	hb_blob_t* blob = hb_face_reference_blob(hb_font_get_face(hbFont));
	unsigned int length = 0;
	const char* data = hb_blob_get_data(blob, &length);
	if (!data || length == 0) {
		hb_blob_destroy(blob);
		return nullptr;
	}
	auto known = shared.faces.find({data, index});
	if (known != shared.faces.end()) {
		hb_blob_destroy(blob);
		return known->second.face;
	}
	if (!shared.library && !shared.failed && FT_Init_FreeType(&shared.library) != 0)
		shared.failed = true;
	FT_Face face = nullptr;
	if (shared.failed ||
	    FT_New_Memory_Face(shared.library, reinterpret_cast<const FT_Byte*>(data), length, index,
	                       &face) != 0) {
		hb_blob_destroy(blob);
		return nullptr;
	}
	shared.faces.emplace(std::make_pair(data, index), SharedFaces::Face{face, blob});
	*made = true;
	return face;
}

// Undoes FaceOnHarfBuzzBytes for a face no Cairo font took.
void DropFace(FT_Face face)
{
	SharedFaces& shared = Shared();
	for (auto it = shared.faces.begin(); it != shared.faces.end(); ++it) {
		if (it->second.face != face)
			continue;
		FT_Done_Face(face);
		hb_blob_destroy(it->second.blob);
		shared.faces.erase(it);
		return;
	}
}

} // namespace

cairo_scaled_font_t* ScaledFontOf(PangoFont* font)
{
	SharedFaces& shared = Shared();
	cairo_scaled_font_t* scaled = nullptr;
	if (PANGO_IS_FC_FONT(font) && shared.seen.insert(font).second) {
		FcPattern* pattern = pango_fc_font_get_pattern(PANGO_FC_FONT(font));
		FT_Face existing = nullptr;
		bool made = false;
		FT_Face face = nullptr;
		if (pattern && FcPatternGetFTFace(pattern, FC_FT_FACE, 0, &existing) != FcResultMatch)
			face = FaceOnHarfBuzzBytes(font, pattern, &made);
		if (face && FcPatternAddFTFace(pattern, FC_FT_FACE, face)) {
			scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font));
			FcPatternDel(pattern, FC_FT_FACE);
		}
		// A face made for a font whose Cairo font Pango had made already
		// goes unused: it goes again.
		if (made) {
			FT_Face used = nullptr;
			if (scaled && cairo_scaled_font_status(scaled) == CAIRO_STATUS_SUCCESS) {
				used = cairo_ft_scaled_font_lock_face(scaled);
				cairo_ft_scaled_font_unlock_face(scaled);
			}
			if (used != face)
				DropFace(face);
		}
	}
	if (!scaled)
		scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font));
	if (!scaled || cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS)
		return nullptr;
	return scaled;
}

} // namespace kit
