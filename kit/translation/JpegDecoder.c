/* JPEG through libjpeg (libjpeg-turbo); see JpegDecoder.h. */
#include "JpegDecoder.h"

#include <dlfcn.h>
#include <pthread.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>

#include <jpeglib.h>

/* The functions of libjpeg that we call. The library is opened on the
 * first JPEG image rather than linked (see SystemLibrary.h: a linked
 * library costs every process resident memory from its start), and never
 * closed. */
struct libjpeg {
	__typeof__(&jpeg_std_error) std_error;
	__typeof__(&jpeg_CreateDecompress) create_decompress;
	__typeof__(&jpeg_destroy_decompress) destroy_decompress;
	__typeof__(&jpeg_mem_src) mem_src;
	__typeof__(&jpeg_read_header) read_header;
	__typeof__(&jpeg_start_decompress) start_decompress;
	__typeof__(&jpeg_read_scanlines) read_scanlines;
	__typeof__(&jpeg_finish_decompress) finish_decompress;
	int loaded;
};

static struct libjpeg libjpeg;
static pthread_once_t libjpeg_once = PTHREAD_ONCE_INIT;

#define FIND(field, name) (libjpeg.field = (__typeof__(libjpeg.field))dlsym(library, name)) != NULL

static void load_libjpeg(void)
{
	void* library = dlopen("libjpeg.so.62", RTLD_NOW | RTLD_LOCAL);
	if (!library)
		return;
	libjpeg.loaded = FIND(std_error, "jpeg_std_error") &&
	                 FIND(create_decompress, "jpeg_CreateDecompress") &&
	                 FIND(destroy_decompress, "jpeg_destroy_decompress") &&
	                 FIND(mem_src, "jpeg_mem_src") && FIND(read_header, "jpeg_read_header") &&
	                 FIND(start_decompress, "jpeg_start_decompress") &&
	                 FIND(read_scanlines, "jpeg_read_scanlines") &&
	                 FIND(finish_decompress, "jpeg_finish_decompress");
}

#undef FIND

/* Progressive files can ask for any number of scans, each of which costs a
 * pass over the whole image; a file with more is refused. */
enum { kMaxScans = 256 };
/* libjpeg's own working memory. */
enum { kMaxDecoderMemory = 256 * 1024 * 1024 };

struct decoder {
	struct jpeg_error_mgr error;
	struct jpeg_progress_mgr progress;
	jmp_buf escape;
};

static void fail(j_common_ptr info)
{
	struct decoder* decoder = (struct decoder*)info->err;
	longjmp(decoder->escape, 1);
}

/* A warning means the data is damaged (most often a truncated file): refuse
 * the image rather than show the grey filler libjpeg would put in. Trace
 * messages (level > 0) are ignored. */
static void message(j_common_ptr info, int level)
{
	if (level < 0)
		fail(info);
}

static void quiet(j_common_ptr info)
{
	(void)info;
}

static void progress(j_common_ptr info)
{
	if (info->is_decompressor) {
		j_decompress_ptr decompress = (j_decompress_ptr)info;
		if (decompress->input_scan_number > kMaxScans)
			fail(info);
	}
}

int kit_decode_jpeg(const unsigned char* data, size_t size, uint64_t maxPixels, uint32_t maxEdge,
                    unsigned char** pixels, uint32_t* width, uint32_t* height)
{
	struct jpeg_decompress_struct info;
	struct decoder decoder;
	/* volatile: these change between setjmp and a possible longjmp. */
	unsigned char* volatile out = NULL;
	unsigned char* volatile row = NULL;

	*pixels = NULL;
	if (size == 0)
		return -1;
	pthread_once(&libjpeg_once, load_libjpeg);
	if (!libjpeg.loaded)
		return -1;

	info.err = libjpeg.std_error(&decoder.error);
	decoder.error.error_exit = fail;
	decoder.error.emit_message = message;
	decoder.error.output_message = quiet;
	if (setjmp(decoder.escape)) {
		libjpeg.destroy_decompress(&info);
		free(out);
		free(row);
		return -1;
	}
	libjpeg.create_decompress(&info, JPEG_LIB_VERSION, sizeof(struct jpeg_decompress_struct));
	info.mem->max_memory_to_use = kMaxDecoderMemory;
	decoder.progress.progress_monitor = progress;
	info.progress = &decoder.progress;
	libjpeg.mem_src(&info, data, (unsigned long)size);
	if (libjpeg.read_header(&info, TRUE) != JPEG_HEADER_OK)
		fail((j_common_ptr)&info);
	if (info.image_width == 0 || info.image_height == 0 || info.image_width > maxEdge ||
	    info.image_height > maxEdge || (uint64_t)info.image_width * info.image_height > maxPixels)
		fail((j_common_ptr)&info);

	/* Grey, YCbCr and RGB come out as RGB; CMYK files as Adobe writes them
	 * (inverted) come out as CMYK and are turned to RGB below. */
	if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK)
		info.out_color_space = JCS_CMYK;
	else
		info.out_color_space = JCS_RGB;
	libjpeg.start_decompress(&info);

	{
		size_t pixelCount = (size_t)info.output_width * info.output_height;
		size_t components = (size_t)info.output_components;
		out = malloc(pixelCount * 4);
		row = malloc((size_t)info.output_width * components);
		if (!out || !row)
			fail((j_common_ptr)&info);
		while (info.output_scanline < info.output_height) {
			unsigned char* target = out + (size_t)info.output_scanline * info.output_width * 4;
			JSAMPROW rows[1] = {row};
			if (libjpeg.read_scanlines(&info, rows, 1) != 1)
				fail((j_common_ptr)&info);
			for (size_t x = 0; x < info.output_width; x++) {
				const unsigned char* source = row + x * components;
				unsigned char r, g, b;
				if (components == 4) {
					/* Inverted CMYK: each channel times K. */
					unsigned k = source[3];
					r = (unsigned char)(source[0] * k / 255);
					g = (unsigned char)(source[1] * k / 255);
					b = (unsigned char)(source[2] * k / 255);
				} else {
					r = source[0];
					g = source[1];
					b = source[2];
				}
				target[x * 4 + 0] = b;
				target[x * 4 + 1] = g;
				target[x * 4 + 2] = r;
				target[x * 4 + 3] = 255;
			}
		}
	}
	libjpeg.finish_decompress(&info);
	*width = info.output_width;
	*height = info.output_height;
	libjpeg.destroy_decompress(&info);
	free(row);
	*pixels = out;
	return 0;
}
