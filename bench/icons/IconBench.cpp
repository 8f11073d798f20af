// The costs behind one notice icon, on the machine's real icon themes and
// MIME database: GetTrackerIcon for a text file and for a folder (a theme
// lookup each time), GetBitmapFile of a 256 × 256 PNG, and rescale_bitmap
// of a 256 × 256 bitmap to 16 and 32 pixels.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <png.h>

#include <Bitmap.h>
#include <Entry.h>
#include <TrackerIcon.h>
#include <TranslationUtils.h>

#include "icon_utilities.h"

namespace {

std::string TempPath(const char* name)
{
	const char* tmp = getenv("TMPDIR");
	return std::string(tmp ? tmp : "/tmp") + "/" + name;
}

void BM_TrackerIconOfATextFile(benchmark::State& state)
{
	std::string path = TempPath("bellwether-bench.txt");
	FILE* file = fopen(path.c_str(), "w");
	fputs("some text\n", file);
	fclose(file);
	BEntry entry(path.c_str());
	for (auto _ : state)
		benchmark::DoNotOptimize(Z::Tracker::GetTrackerIcon(entry, int32(state.range(0))));
	remove(path.c_str());
}
BENCHMARK(BM_TrackerIconOfATextFile)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_TrackerIconOfAFolder(benchmark::State& state)
{
	BEntry entry("/usr");
	for (auto _ : state)
		benchmark::DoNotOptimize(Z::Tracker::GetTrackerIcon(entry, 16));
}
BENCHMARK(BM_TrackerIconOfAFolder)->Unit(benchmark::kMicrosecond);

void BM_GetBitmapFilePng(benchmark::State& state)
{
	// A 256 × 256 PNG with a gradient, written with libpng.
	std::vector<uint8_t> pixels(256 * 256 * 4);
	for (size_t i = 0; i < pixels.size(); i++)
		pixels[i] = uint8_t(i * 7 / 5);
	png_image image;
	memset(&image, 0, sizeof(image));
	image.version = PNG_IMAGE_VERSION;
	image.width = 256;
	image.height = 256;
	image.format = PNG_FORMAT_BGRA;
	std::string path = TempPath("bellwether-bench.png");
	if (!png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, NULL)) {
		state.SkipWithError("cannot write the sample PNG");
		return;
	}
	for (auto _ : state) {
		std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmapFile(path.c_str()));
		benchmark::DoNotOptimize(bitmap.get());
	}
	remove(path.c_str());
}
BENCHMARK(BM_GetBitmapFilePng)->Unit(benchmark::kMicrosecond);

void BM_RescaleBitmap(benchmark::State& state)
{
	BBitmap source(BRect(0, 0, 255, 255), B_RGBA32);
	memset(source.Bits(), 0x80, source.BitsLength());
	for (auto _ : state) {
		std::unique_ptr<BBitmap> scaled(rescale_bitmap(&source, int32(state.range(0)), -1));
		benchmark::DoNotOptimize(scaled.get());
	}
}
BENCHMARK(BM_RescaleBitmap)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
