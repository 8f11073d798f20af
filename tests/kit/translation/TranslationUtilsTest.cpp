// BTranslationUtils::GetBitmapFile on real files of every format it reads,
// and on files it must refuse: no image, damaged, truncated, too large, not
// a regular file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "Bitmap.h"
#include "ImageFixtures.h"
#include "TestEnvironment.h"
#include "TranslationUtils.h"

using kit::test::Pixels;
using kit::test::WriteFile;

namespace {

std::string Path(const std::string& name)
{
	return kit::test::PrivateRoot() + "/" + name;
}

std::unique_ptr<BBitmap> Load(const std::string& path)
{
	return std::unique_ptr<BBitmap>(BTranslationUtils::GetBitmapFile(path.c_str()));
}

// Compares every pixel with the expected one, each channel within
// `tolerance`; a fully transparent expected pixel only needs alpha 0. A
// lossy format (tolerance above 0) blurs colour across the quadrants'
// edges, so pixels next to them are not compared.
void ExpectPixels(const BBitmap& bitmap, const Pixels& expected, int tolerance)
{
	auto nearEdge = [&](uint32 x, uint32 y) {
		return tolerance > 0 && (std::abs(int(x) - int(expected.width / 2)) < 3 ||
		                         std::abs(int(y) - int(expected.height / 2)) < 3);
	};
	ASSERT_TRUE(bitmap.IsValid());
	ASSERT_EQ(bitmap.ColorSpace(), B_RGBA32);
	ASSERT_EQ(bitmap.Bounds(), BRect(0, 0, expected.width - 1, expected.height - 1));
	const uint8* bits = static_cast<const uint8*>(bitmap.Bits());
	for (uint32 y = 0; y < expected.height; y++) {
		for (uint32 x = 0; x < expected.width; x++) {
			const uint8* got = bits + y * bitmap.BytesPerRow() + x * 4;
			const uint8* want = expected.At(x, y);
			if (nearEdge(x, y))
				continue;
			if (want[3] == 0) {
				ASSERT_EQ(got[3], 0) << x << "," << y;
				continue;
			}
			for (int c = 0; c < 4; c++)
				ASSERT_NEAR(got[c], want[c], tolerance)
				        << "channel " << c << " at " << x << "," << y;
		}
	}
}

// The quadrants with the white quadrant fully transparent (what a GIF with
// a transparent index holds).
Pixels WithTransparentQuadrant(Pixels pixels)
{
	for (size_t i = 0; i < pixels.bgra.size(); i += 4) {
		if (pixels.bgra[i + 3] != 255)
			pixels.bgra[i + 3] = 0;
	}
	return pixels;
}

TEST(GetBitmapFile, ReadsEveryFormat)
{
	const Pixels alpha = kit::test::Quadrants(8, 6);
	const Pixels opaque = kit::test::Quadrants(32, 32, true);
	struct Case {
		const char* name;
		std::vector<uint8_t> bytes;
		Pixels expected;
		int tolerance;
	} cases[] = {
	        {"alpha.png", kit::test::EncodePng(alpha), alpha, 0},
	        {"photo.jpg", kit::test::EncodeJpeg(opaque), opaque, 24},
	        {"progressive.jpg", kit::test::EncodeJpeg(opaque, 95, true), opaque, 24},
	        {"palette.gif", kit::test::EncodeGif(alpha), WithTransparentQuadrant(alpha), 0},
	        {"interlaced.gif", kit::test::EncodeGif(alpha, true), WithTransparentQuadrant(alpha),
	         0},
	        {"lossless.webp", kit::test::EncodeWebp(alpha), alpha, 0},
	        // The extension does not matter, the content does.
	        {"png-named.jpg", kit::test::EncodePng(alpha), alpha, 0},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.name);
		WriteFile(Path(test.name), test.bytes);
		auto bitmap = Load(Path(test.name));
		ASSERT_NE(bitmap, nullptr);
		ExpectPixels(*bitmap, test.expected, test.tolerance);
	}
}

TEST(GetBitmapFile, DrawsSvgAtItsOwnSize)
{
	WriteFile(Path("quadrants.svg"), kit::test::QuadrantsSvg(20, 10));
	auto bitmap = Load(Path("quadrants.svg"));
	ASSERT_NE(bitmap, nullptr);
	Pixels expected = WithTransparentQuadrant(kit::test::Quadrants(20, 10));
	ExpectPixels(*bitmap, expected, 0);
}

TEST(GetBitmapFile, SvgLoadsNoOtherFile)
{
	// A document read from outside must not pull in files it names.
	WriteFile(Path("red.png"), kit::test::EncodePng(kit::test::Quadrants(4, 4, true)));
	WriteFile(Path("outside.svg"),
	          std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" "
	                      "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"4\" height=\"4\">"
	                      "<image xlink:href=\"red.png\" width=\"4\" height=\"4\"/>"
	                      "<image xlink:href=\"file://") +
	                  Path("red.png") + "\" width=\"4\" height=\"4\"/></svg>");
	auto bitmap = Load(Path("outside.svg"));
	if (bitmap) {
		for (int32 y = 0; y < 4; y++)
			for (int32 x = 0; x < 4; x++)
				EXPECT_EQ(bitmap->PixelAt(x, y).alpha, 0) << x << "," << y;
	}
}

// A one-pixel PNG whose header claims another size (its checksum fixed up,
// so only the size is wrong).
std::vector<uint8_t> PngClaiming(uint32_t width, uint32_t height)
{
	std::vector<uint8_t> png = kit::test::EncodePng(kit::test::Quadrants(1, 1));
	// Signature (8), length (4), "IHDR" (4), then width and height.
	auto put = [&](size_t at, uint32_t value) {
		png[at] = uint8_t(value >> 24);
		png[at + 1] = uint8_t(value >> 16);
		png[at + 2] = uint8_t(value >> 8);
		png[at + 3] = uint8_t(value);
	};
	put(16, width);
	put(20, height);
	put(29, uint32_t(crc32(0, png.data() + 12, 17)));
	return png;
}

std::vector<uint8_t> Half(std::vector<uint8_t> bytes)
{
	bytes.resize(bytes.size() / 2);
	return bytes;
}

TEST(GetBitmapFile, RefusesWhatIsNoSoundImage)
{
	const Pixels pixels = kit::test::Quadrants(64, 64, true);
	std::vector<uint8_t> corrupt = kit::test::EncodePng(pixels);
	corrupt[corrupt.size() / 2] ^= 0xff;
	std::vector<uint8_t> hugeGif = kit::test::EncodeGif(kit::test::Quadrants(2, 2));
	hugeGif[6] = hugeGif[7] = hugeGif[8] = hugeGif[9] = 0xff; // a 65535 × 65535 screen
	const std::string text = "just some text\n";
	struct Case {
		const char* name;
		std::vector<uint8_t> bytes;
	} cases[] = {
	        {"text.png", std::vector<uint8_t>(text.begin(), text.end())},
	        {"empty.png", {}},
	        {"signature-only.png",
	         std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}},
	        {"truncated.png", Half(kit::test::EncodePng(pixels))},
	        {"corrupt.png", corrupt},
	        {"huge.png", PngClaiming(100000, 100000)},
	        {"too-many-pixels.png", PngClaiming(16000, 16000)},
	        {"truncated.jpg", Half(kit::test::EncodeJpeg(pixels))},
	        {"truncated-progressive.jpg", Half(kit::test::EncodeJpeg(pixels, 90, true))},
	        {"truncated.gif", Half(kit::test::EncodeGif(pixels))},
	        {"huge.gif", hugeGif},
	        {"truncated.webp", Half(kit::test::EncodeWebp(pixels))},
	        {"huge.svg",
	         [] {
		         std::string svg = kit::test::QuadrantsSvg(100000, 100000);
		         return std::vector<uint8_t>(svg.begin(), svg.end());
	         }()},
	        {"broken.svg",
	         [] {
		         std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\"";
		         return std::vector<uint8_t>(svg.begin(), svg.end());
	         }()},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.name);
		WriteFile(Path(test.name), test.bytes);
		EXPECT_EQ(Load(Path(test.name)), nullptr);
	}
}

TEST(GetBitmapFile, RefusesWhatIsNoRegularFile)
{
	EXPECT_EQ(BTranslationUtils::GetBitmapFile(NULL), nullptr);
	EXPECT_EQ(Load(Path("missing.png")), nullptr);
	EXPECT_EQ(Load(kit::test::PrivateRoot()), nullptr);
	EXPECT_EQ(Load("/dev/zero"), nullptr);
	// A FIFO without a writer: refused at once instead of waiting.
	ASSERT_EQ(mkfifo(Path("fifo.png").c_str(), 0600), 0);
	EXPECT_EQ(Load(Path("fifo.png")), nullptr);
	// A file beyond the size limit is not read at all (sparse, so cheap).
	std::vector<uint8_t> png = kit::test::EncodePng(kit::test::Quadrants(2, 2));
	WriteFile(Path("large.png"), png);
	ASSERT_EQ(truncate(Path("large.png").c_str(), off_t(65) * 1024 * 1024), 0);
	EXPECT_EQ(Load(Path("large.png")), nullptr);
}

TEST(GetBitmap, ReadsFromMemory)
{
	std::vector<uint8_t> png = kit::test::EncodePng(kit::test::Quadrants(3, 5));
	std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmap(png.data(), png.size()));
	ASSERT_NE(bitmap, nullptr);
	EXPECT_EQ(bitmap->Bounds(), BRect(0, 0, 2, 4));
	EXPECT_EQ(BTranslationUtils::GetBitmap(NULL, 0), nullptr);
}

} // namespace
