// GIF through giflib. Only the first frame is read (a notice's icon does not
// move): it is composed onto the logical screen, transparent where the
// frame does not reach or where its transparent colour index is used.
// giflib reports errors by result codes; it never jumps. It is opened on
// the first GIF image (SystemLibrary.h).
#include <gif_lib.h>

#include <cstring>

#include "ImageDecoder.h"
#include "SystemLibrary.h"

namespace kit {

namespace {

// The functions of giflib that we call; `loaded` when all were found.
struct Giflib {
	decltype(&DGifOpen) open = nullptr;
	decltype(&DGifCloseFile) close = nullptr;
	decltype(&DGifGetRecordType) getRecordType = nullptr;
	decltype(&DGifGetExtension) getExtension = nullptr;
	decltype(&DGifGetExtensionNext) getExtensionNext = nullptr;
	decltype(&DGifGetImageDesc) getImageDesc = nullptr;
	decltype(&DGifGetLine) getLine = nullptr;
	bool loaded = false;
};

const Giflib& LoadGiflib()
{
	static const Giflib giflib = [] {
		Giflib functions;
		SystemLibrary library("libgif.so.7");
		functions.loaded = library.Find("DGifOpen", &functions.open) &&
		                   library.Find("DGifCloseFile", &functions.close) &&
		                   library.Find("DGifGetRecordType", &functions.getRecordType) &&
		                   library.Find("DGifGetExtension", &functions.getExtension) &&
		                   library.Find("DGifGetExtensionNext", &functions.getExtensionNext) &&
		                   library.Find("DGifGetImageDesc", &functions.getImageDesc) &&
		                   library.Find("DGifGetLine", &functions.getLine);
		return functions;
	}();
	return giflib;
}

struct Reader {
	std::span<const uint8> bytes;
	size_t offset = 0;
};

int ReadBytes(GifFileType* gif, GifByteType* buffer, int count)
{
	Reader* reader = static_cast<Reader*>(gif->UserData);
	if (count <= 0)
		return 0;
	size_t available = reader->bytes.size() - reader->offset;
	size_t take = std::min(available, size_t(count));
	memcpy(buffer, reader->bytes.data() + reader->offset, take);
	reader->offset += take;
	return int(take);
}

struct GifCloser {
	decltype(&DGifCloseFile) close;
	void operator()(GifFileType* gif) const
	{
		int error = 0;
		close(gif, &error);
	}
};

// An extension block; a graphics control block may name the transparent
// colour index of the frame that follows.
bool ReadExtension(const Giflib& giflib, GifFileType* gif, int* transparent)
{
	int code = 0;
	GifByteType* block = NULL;
	if (giflib.getExtension(gif, &code, &block) == GIF_ERROR)
		return false;
	while (block != NULL) {
		// block[0] is the sub-block's length.
		if (code == GRAPHICS_EXT_FUNC_CODE && block[0] >= 4 && (block[1] & 1))
			*transparent = block[4];
		if (giflib.getExtensionNext(gif, &block) == GIF_ERROR)
			return false;
		code = 0;
	}
	return true;
}

// Reads the frame whose descriptor comes next and composes it onto the
// logical screen.
bool ReadFirstFrame(const Giflib& giflib, GifFileType* gif, int transparent, DecodedImage* image)
{
	const uint32 screenWidth = uint32(std::max(0, int(gif->SWidth)));
	const uint32 screenHeight = uint32(std::max(0, int(gif->SHeight)));
	if (giflib.getImageDesc(gif) == GIF_ERROR)
		return false;
	const GifImageDesc& desc = gif->Image;
	if (desc.Width <= 0 || desc.Height <= 0 || desc.Left < 0 || desc.Top < 0)
		return false;
	// A frame may stick out of a (too small or empty) logical screen: the
	// canvas grows to hold it.
	uint64 width = std::max<uint64>(screenWidth, uint64(desc.Left) + desc.Width);
	uint64 height = std::max<uint64>(screenHeight, uint64(desc.Top) + desc.Height);
	if (!ImageSizeAllowed(width, height))
		return false;
	const ColorMapObject* colors = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
	if (!colors || !colors->Colors || colors->ColorCount <= 0)
		return false;

	std::vector<GifPixelType> line(size_t(desc.Width));
	std::vector<uint8> pixels(size_t(width * height * 4), 0);
	auto putLine = [&](int y) {
		uint8* target = pixels.data() + ((size_t(desc.Top) + y) * width + desc.Left) * 4;
		for (int x = 0; x < desc.Width; x++, target += 4) {
			int index = line[size_t(x)];
			if (index == transparent || index >= colors->ColorCount)
				continue;
			const GifColorType& color = colors->Colors[index];
			target[0] = color.Blue;
			target[1] = color.Green;
			target[2] = color.Red;
			target[3] = 255;
		}
	};
	// Interlaced frames come in four passes of rows.
	static const int kStart[] = {0, 4, 2, 1};
	static const int kStep[] = {8, 8, 4, 2};
	const int passes = desc.Interlace ? 4 : 1;
	for (int pass = 0; pass < passes; pass++) {
		const int start = desc.Interlace ? kStart[pass] : 0;
		const int step = desc.Interlace ? kStep[pass] : 1;
		for (int y = start; y < desc.Height; y += step) {
			if (giflib.getLine(gif, line.data(), desc.Width) == GIF_ERROR)
				return false;
			putLine(y);
		}
	}
	image->width = uint32(width);
	image->height = uint32(height);
	image->pixels = std::move(pixels);
	return true;
}

} // namespace

bool DecodeGif(std::span<const uint8> bytes, DecodedImage* image)
{
	const Giflib& giflib = LoadGiflib();
	if (!giflib.loaded)
		return false;
	Reader reader{bytes};
	int error = 0;
	std::unique_ptr<GifFileType, GifCloser> gif(giflib.open(&reader, ReadBytes, &error),
	                                            GifCloser{giflib.close});
	if (!gif)
		return false;
	int transparent = -1;
	for (;;) {
		GifRecordType record;
		if (giflib.getRecordType(gif.get(), &record) == GIF_ERROR)
			return false;
		if (record == TERMINATE_RECORD_TYPE)
			return false; // no image at all
		if (record == EXTENSION_RECORD_TYPE) {
			if (!ReadExtension(giflib, gif.get(), &transparent))
				return false;
		} else if (record == IMAGE_DESC_RECORD_TYPE) {
			return ReadFirstFrame(giflib, gif.get(), transparent, image);
		}
	}
}

} // namespace kit
