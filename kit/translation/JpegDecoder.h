/* JPEG decoding through libjpeg, in C. libjpeg reports errors by calling a
 * handler that must not return; ours longjmps back into kit_decode_jpeg,
 * which is plain C, so the jump never crosses a C++ frame. The caller frees
 * the pixels with free().
 *
 * Threads: reentrant; no state. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Decodes `size` bytes into straight BGRA pixels (alpha 255), rows packed.
 * Refuses images with more than `maxPixels` pixels or an edge above
 * `maxEdge`, and treats libjpeg's warnings (a truncated file, corrupt data)
 * as errors. Returns 0 on success, -1 on any failure (nothing allocated). */
int kit_decode_jpeg(const unsigned char* data, size_t size, uint64_t maxPixels, uint32_t maxEdge,
                    unsigned char** pixels, uint32_t* width, uint32_t* height);

#ifdef __cplusplus
}
#endif
