// What Cairo 1.16's image compositor does with glyphs, for an opaque solid
// source and OVER: it rounds each glyph's place to a pixel and bounds the
// drawing by the union of the glyphs' outline boxes (the "mask"
// rectangle). When its clip holds that rectangle and the image does too,
// it sets no clip at all, and each glyph's image goes whole into the target
// (pixman clips it to the image's edges only); when a box overlaps the
// union of those before it, the images are first summed (saturating) into a
// coverage mask of that rectangle, which is then blended once. The blend is
// pixman's: per channel, src x m + dst x (255 - m), each product rounded as
// (t + 0x80 + ((t + 0x80) >> 8)) >> 8, the top byte included.
#include "GlyphCompositor.h"

#include <cairo.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kit {

namespace {

// A box of pixels, right and bottom excluded.
struct Box {
	int64_t x1, y1, x2, y2;
};

bool Intersect(const Box& a, const Box& b, Box* out)
{
	*out = Box{std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2),
	           std::min(a.y2, b.y2)};
	return out->x1 < out->x2 && out->y1 < out->y2;
}

int64_t FloorFixed(int64_t f)
{
	return f >= 0 ? f >> 8 : -((-f + 255) >> 8);
}
int64_t CeilFixed(int64_t f)
{
	return -FloorFixed(-f);
}

// pixman's products, rounded, of two 8-bit channels at once (bits 0-7 and
// 16-23 of `x`) by `a`: per channel t = c x a + 0x80, (t + (t >> 8)) >> 8.
// Neither channel carries into the other.
inline uint32_t MultiplyTwo(uint32_t x, uint32_t a)
{
	uint32_t t = x * a + 0x800080u;
	t = (t + ((t >> 8) & 0xff00ffu)) >> 8;
	return t & 0xff00ffu;
}

// Blends `pixel` (opaque) through `coverage` into `count` pixels: per
// channel, top byte included, src x m + dst x (255 - m), which never
// passes 255.
void BlendRow(uint32_t* dst, const uint8_t* coverage, int64_t count, uint32_t pixel)
{
	const uint32_t sourceLow = pixel & 0xff00ffu, sourceHigh = (pixel >> 8) & 0xff00ffu;
	int64_t i = 0;
#ifdef __SSE2__
	// Four pixels at a time, each channel in 16 bits, as pixman's SSE2
	// code does it: (t x 257) >> 16 is (t + (t >> 8)) >> 8.
	const __m128i zero = _mm_setzero_si128();
	const __m128i source = _mm_unpacklo_epi8(_mm_set1_epi32(int(pixel)), zero);
	const __m128i half = _mm_set1_epi16(0x80), scale = _mm_set1_epi16(0x101);
	const __m128i full = _mm_set1_epi16(0xff);
	const __m128i solid = _mm_set1_epi32(int(pixel));
	for (; i + 4 <= count; i += 4) {
		uint32_t four;
		memcpy(&four, coverage + i, 4);
		if (four == 0)
			continue;
		if (four == 0xffffffffu) {
			_mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), solid);
			continue;
		}
		const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
		// Each pixel's coverage in its four channels.
		__m128i m = _mm_cvtsi32_si128(int(four));
		m = _mm_unpacklo_epi8(m, m);
		m = _mm_unpacklo_epi16(m, m); // m0 x4, m1 x4, m2 x4, m3 x4 (bytes)
		const __m128i mLow = _mm_unpacklo_epi8(m, zero), mHigh = _mm_unpackhi_epi8(m, zero);
		const auto blend = [&](__m128i dd, __m128i mm) {
			const __m128i s =
			        _mm_mulhi_epu16(_mm_adds_epu16(_mm_mullo_epi16(source, mm), half), scale);
			const __m128i k = _mm_mulhi_epu16(
			        _mm_adds_epu16(_mm_mullo_epi16(dd, _mm_sub_epi16(full, mm)), half), scale);
			return _mm_adds_epu16(s, k);
		};
		const __m128i low = blend(_mm_unpacklo_epi8(d, zero), mLow);
		const __m128i high = blend(_mm_unpackhi_epi8(d, zero), mHigh);
		_mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(low, high));
	}
#endif
	for (; i < count; i++) {
		const uint32_t m = coverage[i];
		if (m == 0)
			continue;
		if (m == 0xff) {
			dst[i] = pixel;
			continue;
		}
		const uint32_t d = dst[i];
		const uint32_t low = MultiplyTwo(sourceLow, m) + MultiplyTwo(d & 0xff00ffu, 0xff - m);
		const uint32_t high =
		        MultiplyTwo(sourceHigh, m) + MultiplyTwo((d >> 8) & 0xff00ffu, 0xff - m);
		dst[i] = low | (high << 8);
	}
}

// Blends the coverage `source` (rows `sourceStride` bytes, its first pixel
// at device pixel (sourceX, sourceY)) into the part `part` of the canvas.
void Blend(const GlyphCompositor::Canvas& canvas, const Box& part, const uint8_t* source,
           int64_t sourceStride, int64_t sourceX, int64_t sourceY)
{
	for (int64_t y = part.y1; y < part.y2; y++) {
		auto* row = reinterpret_cast<uint32_t*>(canvas.data + y * canvas.stride) + part.x1;
		BlendRow(row, source + (y - sourceY) * sourceStride + (part.x1 - sourceX),
		         part.x2 - part.x1, canvas.pixel);
	}
}

void Grow(GlyphCompositor::Written* written, const Box& part)
{
	if (!written->any) {
		*written = GlyphCompositor::Written{true, int32_t(part.x1), int32_t(part.y1),
		                                    int32_t(part.x2 - 1), int32_t(part.y2 - 1)};
		return;
	}
	written->left = std::min<int32_t>(written->left, int32_t(part.x1));
	written->top = std::min<int32_t>(written->top, int32_t(part.y1));
	written->right = std::max<int32_t>(written->right, int32_t(part.x2 - 1));
	written->bottom = std::max<int32_t>(written->bottom, int32_t(part.y2 - 1));
}

Box ImageBox(const GlyphCompositor::Placed& glyph)
{
	const GlyphCompositor::Image& image = *glyph.image;
	const int64_t x = int64_t(glyph.x) + image.left, y = int64_t(glyph.y) + image.top;
	return Box{x, y, x + image.width, y + image.height};
}

// Cairo's fixed point holds positions within +-2^23 pixels; farther glyphs
// are left to Cairo.
constexpr int64_t kFarthest = 1 << 22;

} // namespace

bool GlyphCompositor::Draw(const Canvas& canvas, const Placed* glyphs, size_t count,
                           Written* written)
{
	*written = Written{};
	// The union of the outline boxes, and whether one overlaps those
	// before it (empty boxes never do, but widen the union).
	int64_t ux1 = INT64_MAX, uy1 = INT64_MAX, ux2 = INT64_MIN, uy2 = INT64_MIN;
	bool overlap = false;
	for (size_t i = 0; i < count; i++) {
		if (std::abs(int64_t(glyphs[i].x)) > kFarthest ||
		    std::abs(int64_t(glyphs[i].y)) > kFarthest)
			return false;
		const int32_t* box = glyphs[i].image->box;
		const int64_t x1 = int64_t(glyphs[i].x) * 256 + box[0];
		const int64_t y1 = int64_t(glyphs[i].y) * 256 + box[1];
		const int64_t x2 = int64_t(glyphs[i].x) * 256 + box[2];
		const int64_t y2 = int64_t(glyphs[i].y) * 256 + box[3];
		if (!overlap && x1 != x2 && y1 != y2)
			overlap = x2 > ux1 && x1 < ux2 && y2 > uy1 && y1 < uy2;
		ux1 = std::min(ux1, x1);
		uy1 = std::min(uy1, y1);
		ux2 = std::max(ux2, x2);
		uy2 = std::max(uy2, y2);
	}
	if (count == 0 || !(ux1 < ux2))
		return true; // Cairo draws nothing
	const Box mask = {FloorFixed(ux1), FloorFixed(uy1), CeilFixed(ux2), CeilFixed(uy2)};
	if (!(mask.y1 < mask.y2))
		return true;

	const Box image = {0, 0, canvas.width, canvas.height};
	// Where pixels may be written.
	Box pieces[64];
	int pieceCount = 0;
	std::vector<Box> more;
	if (!canvas.whole) {
		Box inside;
		if (!Intersect(mask, image, &inside) || inside.x1 != mask.x1 || inside.y1 != mask.y1 ||
		    inside.x2 != mask.x2 || inside.y2 != mask.y2)
			return false;
		if (canvas.clip) {
			cairo_rectangle_int_t r = {int(mask.x1 + canvas.clipX), int(mask.y1 + canvas.clipY),
			                           int(mask.x2 - mask.x1), int(mask.y2 - mask.y1)};
			if (cairo_region_contains_rectangle(canvas.clip, &r) != CAIRO_REGION_OVERLAP_IN)
				return false;
		}
		pieces[pieceCount++] = image;
	} else {
		const Box limit = {canvas.limit[0], canvas.limit[1], int64_t(canvas.limit[2]) + 1,
		                   int64_t(canvas.limit[3]) + 1};
		if (mask.x1 < limit.x1 || mask.y1 < limit.y1 || mask.x2 > limit.x2 || mask.y2 > limit.y2)
			return false;
		Box allowed;
		if (!Intersect(limit, image, &allowed))
			return true;
		if (!canvas.clip) {
			pieces[pieceCount++] = allowed;
		} else {
			const int n = cairo_region_num_rectangles(canvas.clip);
			for (int i = 0; i < n; i++) {
				cairo_rectangle_int_t r;
				cairo_region_get_rectangle(canvas.clip, i, &r);
				const Box rect = {int64_t(r.x) - canvas.clipX, int64_t(r.y) - canvas.clipY,
				                  int64_t(r.x) + r.width - canvas.clipX,
				                  int64_t(r.y) + r.height - canvas.clipY};
				Box piece;
				if (!Intersect(rect, allowed, &piece))
					continue;
				if (pieceCount < int(std::size(pieces)))
					pieces[pieceCount++] = piece;
				else
					more.push_back(piece);
			}
		}
	}
	const auto forEachPiece = [&](auto each) {
		for (int p = 0; p < pieceCount; p++)
			each(pieces[p]);
		for (const Box& piece : more)
			each(piece);
	};

	if (!overlap) {
		for (size_t i = 0; i < count; i++) {
			const Image& glyph = *glyphs[i].image;
			const Box box = ImageBox(glyphs[i]);
			forEachPiece([&](const Box& piece) {
				Box part;
				if (!Intersect(box, piece, &part))
					return;
				Blend(canvas, part, glyph.coverage, glyph.width, box.x1, box.y1);
				Grow(written, part);
			});
		}
		return true;
	}

	// One mask of the union's pixels, each image added into it.
	const int64_t maskWidth = mask.x2 - mask.x1, maskHeight = mask.y2 - mask.y1;
	if (maskWidth * maskHeight > (int64_t(1) << 24))
		return false;
	static thread_local std::vector<uint8_t> coverage;
	coverage.assign(size_t(maskWidth * maskHeight), 0);
	for (size_t i = 0; i < count; i++) {
		const Image& glyph = *glyphs[i].image;
		const Box box = ImageBox(glyphs[i]);
		Box part;
		if (!Intersect(box, mask, &part))
			continue;
		for (int64_t y = part.y1; y < part.y2; y++) {
			uint8_t* to = coverage.data() + (y - mask.y1) * maskWidth + (part.x1 - mask.x1);
			const uint8_t* from = glyph.coverage + (y - box.y1) * glyph.width + (part.x1 - box.x1);
			for (int64_t x = 0; x < part.x2 - part.x1; x++)
				to[x] = uint8_t(std::min(255, to[x] + from[x]));
		}
	}
	forEachPiece([&](const Box& piece) {
		Box part;
		if (!Intersect(mask, piece, &part))
			return;
		Blend(canvas, part, coverage.data(), maskWidth, mask.x1, mask.y1);
		Grow(written, part);
	});
	return true;
}

} // namespace kit
