// Z::Tracker::GetTrackerIcon on real files: icon attributes, desktop
// entries, MIME type icons from an icon theme made by the test (with a
// parent theme and hicolor), closest sizes, SVG icons, and the generic
// icons when no theme has anything.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "Bitmap.h"
#include "Clock.h"
#include "IconThemeFolder.h"
#include "Entry.h"
#include "ImageFixtures.h"
#include "Node.h"
#include "TestEnvironment.h"
#include "TrackerIcon.h"

namespace fs = std::filesystem;

namespace {

std::string Root()
{
	return kit::test::PrivateRoot();
}

// A solid PNG whose red byte tells the icon apart and whose green byte is
// its size, so a test sees which file was taken.
std::vector<uint8_t> TaggedPng(uint8_t tag, uint32_t size)
{
	kit::test::Pixels pixels{size, size, std::vector<uint8_t>(size_t(size) * size * 4)};
	for (size_t i = 0; i < pixels.bgra.size(); i += 4) {
		pixels.bgra[i] = 0;
		pixels.bgra[i + 1] = uint8_t(size);
		pixels.bgra[i + 2] = tag;
		pixels.bgra[i + 3] = 255;
	}
	return kit::test::EncodePng(pixels);
}

class TrackerIconTest : public testing::Test {
protected:
	void SetUp() override
	{
		// Each test has data folders of its own: the icon themes the kit
		// has read stay known for the whole process.
		fData = Root() + "/" + testing::UnitTest::GetInstance()->current_test_info()->name();
		setenv("XDG_DATA_HOME", fData.c_str(), 1);
		fIcons = fData + "/icons";
		setenv("KIT_ICON_THEME", "TestTheme", 1);
		WriteTheme("TestTheme", "TestParent",
		           {{"16x16/mimetypes", "Size=16\nType=Fixed"},
		            {"32x32/mimetypes", "Size=32\nType=Fixed"},
		            {"48x48/apps", "Size=48\nType=Fixed"},
		            {"256x256/mimetypes", "Size=256\nType=Fixed"},
		            {"scalable/mimetypes", "Size=64\nMinSize=40\nMaxSize=256\nType=Scalable"}});
		WriteTheme("TestParent", "", {{"16x16/mimetypes", "Size=16\nType=Fixed"}});
		WriteTheme("hicolor", "", {{"22x22/places", "Size=22\nType=Fixed"}});
		fFiles = Root() + "/files";
		fs::create_directories(fFiles);
	}

	void WriteTheme(const std::string& name, const std::string& inherits,
	                const std::vector<std::pair<std::string, std::string>>& directories)
	{
		std::string index = "[Icon Theme]\nName=" + name + "\n";
		if (!inherits.empty())
			index += "Inherits=" + inherits + "\n";
		index += "Directories=";
		for (const auto& [path, keys] : directories)
			index += path + ",";
		index += "\n";
		for (const auto& [path, keys] : directories) {
			index += "\n[" + path + "]\n" + keys + "\n";
			fs::create_directories(fIcons + "/" + name + "/" + path);
		}
		kit::test::WriteFile(fIcons + "/" + name + "/index.theme", index);
	}

	void AddIcon(const std::string& theme, const std::string& folder, const std::string& name,
	             uint8_t tag, uint32_t size)
	{
		kit::test::WriteFile(fIcons + "/" + theme + "/" + folder + "/" + name + ".png",
		                     TaggedPng(tag, size));
		Later();
	}

	// Lets the kit look at the themes' folders again, as it does every
	// few seconds.
	void Later() { fClock->Advance(kit::kRecheckInterval); }

	std::string File(const std::string& name, const std::string& content, mode_t mode = 0644)
	{
		std::string path = fFiles + "/" + name;
		kit::test::WriteFile(path, content);
		chmod(path.c_str(), mode);
		return path;
	}

	// The icon for `path` at `size`; asserts there is one.
	const BBitmap* Icon(const std::string& path, int32 size)
	{
		BEntry entry(path.c_str());
		const BBitmap* icon = Z::Tracker::GetTrackerIcon(entry, size);
		EXPECT_NE(icon, nullptr) << path;
		return icon;
	}

	// `size` is the size of the file taken, `edge` that of the icon given
	// (a larger file is shrunk to the wanted size).
	static void ExpectTagged(const BBitmap* icon, uint8_t tag, int32 size, int32 edge = 0)
	{
		ASSERT_NE(icon, nullptr);
		edge = edge ? edge : size;
		EXPECT_EQ(icon->Bounds(), BRect(0, 0, edge - 1, edge - 1));
		EXPECT_EQ(icon->ColorSpace(), B_RGBA32);
		EXPECT_EQ(icon->PixelAt(0, 0).red, tag);
		EXPECT_EQ(icon->PixelAt(0, 0).green, size);
	}

	kit::ScopedManualClock fClock;
	std::string fData;
	std::string fIcons;
	std::string fFiles;
};

TEST_F(TrackerIconTest, IconAttributesComeFirstClosestSizeWins)
{
	std::string path = File("with-icons.txt", "text with icons\n");
	AddIcon("TestTheme", "16x16/mimetypes", "text-plain", 1, 16);
	std::vector<uint8> mini(16 * 16), large(32 * 32);
	for (size_t i = 0; i < mini.size(); i++)
		mini[i] = uint8(i % 251);
	for (size_t i = 0; i < large.size(); i++)
		large[i] = uint8(i % 253);
	{
		BNode node(path.c_str());
		ASSERT_EQ(node.WriteAttr(KIT_MINI_ICON_ATTRIBUTE, B_MINI_ICON_TYPE, 0, mini.data(),
		                         mini.size()),
		          ssize_t(mini.size()));
	}
	// Only the small icon: every size gets it.
	for (int32 size : {16, 32, 64}) {
		const BBitmap* icon = Icon(path, size);
		ASSERT_NE(icon, nullptr);
		EXPECT_EQ(icon->ColorSpace(), B_CMAP8);
		EXPECT_EQ(icon->Bounds(), BRect(0, 0, 15, 15));
	}
	{
		BNode node(path.c_str());
		ASSERT_EQ(node.WriteAttr(KIT_LARGE_ICON_ATTRIBUTE, B_LARGE_ICON_TYPE, 0, large.data(),
		                         large.size()),
		          ssize_t(large.size()));
	}
	struct Case {
		int32 size;
		int32 edge;
	} cases[] = {{16, 16}, {20, 16}, {24, 32}, {32, 32}, {128, 32}, {0, 16}};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.size);
		const BBitmap* icon = Icon(path, test.size);
		ASSERT_NE(icon, nullptr);
		ASSERT_EQ(icon->ColorSpace(), B_CMAP8);
		ASSERT_EQ(icon->Bounds(), BRect(0, 0, test.edge - 1, test.edge - 1));
		const std::vector<uint8>& source = test.edge == 16 ? mini : large;
		const uint8* bits = static_cast<const uint8*>(icon->Bits());
		for (int32 y = 0; y < test.edge; y++)
			ASSERT_EQ(memcmp(bits + y * icon->BytesPerRow(), source.data() + y * test.edge,
			                 test.edge),
			          0);
	}
	// A PNG icon attribute of 48 pixels is the closest for 48.
	{
		BNode node(path.c_str());
		std::vector<uint8_t> png = TaggedPng(9, 48);
		ASSERT_EQ(node.WriteAttr(KIT_PNG_ICON_ATTRIBUTE, KIT_PNG_ICON_TYPE, 0, png.data(),
		                         png.size()),
		          ssize_t(png.size()));
	}
	ExpectTagged(Icon(path, 48), 9, 48);
	EXPECT_EQ(Icon(path, 32)->ColorSpace(), B_CMAP8);
}

TEST_F(TrackerIconTest, AttributesOfTheWrongSizeAreIgnored)
{
	std::string path = File("bad-icons.txt", "text\n");
	AddIcon("TestTheme", "16x16/mimetypes", "text-plain", 3, 16);
	BNode node(path.c_str());
	std::vector<uint8> wrong(100, 7);
	node.WriteAttr(KIT_MINI_ICON_ATTRIBUTE, B_MINI_ICON_TYPE, 0, wrong.data(), wrong.size());
	node.WriteAttr(KIT_PNG_ICON_ATTRIBUTE, KIT_PNG_ICON_TYPE, 0, wrong.data(), wrong.size());
	ExpectTagged(Icon(path, 16), 3, 16);
}

TEST_F(TrackerIconTest, MimeTypeIconExactElseClosestSize)
{
	std::string path = File("notes.txt", "plain text\n");
	AddIcon("TestTheme", "16x16/mimetypes", "text-plain", 1, 16);
	AddIcon("TestTheme", "32x32/mimetypes", "text-plain", 1, 32);
	// A smaller file keeps its size; a larger one is shrunk to the size.
	struct Case {
		int32 size;
		int32 file;
		int32 edge;
	} cases[] = {{16, 16, 16}, {32, 32, 32}, {20, 16, 16}, {24, 32, 24}, {30, 32, 30}, {8, 16, 8}};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.size);
		ExpectTagged(Icon(path, test.size), 1, test.file, test.edge);
	}
	// The more specific name wins over the generic one, whatever the size.
	AddIcon("TestTheme", "32x32/mimetypes", "text-x-generic", 2, 32);
	ExpectTagged(Icon(path, 32), 1, 32);
}

TEST_F(TrackerIconTest, ParentThemeThenHicolor)
{
	std::string text = File("parent.txt", "text\n");
	AddIcon("TestParent", "16x16/mimetypes", "text-plain", 4, 16);
	ExpectTagged(Icon(text, 16), 4, 16);
	// Neither theme has a folder icon; hicolor does.
	std::string folder = fFiles + "/folder";
	fs::create_directories(folder);
	AddIcon("hicolor", "22x22/places", "folder", 5, 22);
	ExpectTagged(Icon(folder, 22), 5, 22);
}

TEST_F(TrackerIconTest, ScalableIconIsDrawnAtTheWantedSize)
{
	std::string path = fFiles + "/picture.png";
	kit::test::WriteFile(path, TaggedPng(0, 2));
	kit::test::WriteFile(fIcons + "/TestTheme/scalable/mimetypes/image-png.svg",
	                     kit::test::QuadrantsSvg(64, 64));
	const BBitmap* icon = Icon(path, 48);
	ASSERT_NE(icon, nullptr);
	EXPECT_EQ(icon->Bounds(), BRect(0, 0, 47, 47));
	EXPECT_EQ(icon->PixelAt(1, 1), (rgb_color{255, 0, 0, 255}));
}

TEST_F(TrackerIconTest, ProgramAndDesktopEntryShowTheApplicationIcon)
{
	std::string program = File("tool", "#!/bin/sh\n", 0755);
	std::string applications = fData + "/applications";
	fs::create_directories(applications);
	kit::test::WriteFile(applications + "/tool.desktop",
	                     "[Desktop Entry]\nType=Application\nName=Tool\nExec=\"" + program +
	                             "\" %U\nIcon=test-tool\n");
	AddIcon("TestTheme", "48x48/apps", "test-tool", 6, 48);
	ExpectTagged(Icon(program, 48), 6, 48);
	// The desktop entry itself shows the same icon.
	ExpectTagged(Icon(applications + "/tool.desktop", 48), 6, 48);

	// An Icon given as a file path is read from that file.
	std::string image = fFiles + "/own-icon.png";
	kit::test::WriteFile(image, TaggedPng(7, 24));
	std::string other =
	        File("other.desktop",
	             "[Desktop Entry]\nType=Application\nName=Other\nExec=other\nIcon=" + image + "\n");
	ExpectTagged(Icon(other, 32), 7, 24);
}

TEST_F(TrackerIconTest, GenericIconsWhenNoThemeHasOne)
{
	// No theme at all: only the kit's own icons are left.
	setenv("KIT_ICON_THEME", "NoSuchTheme", 1);
	setenv("XDG_DATA_HOME", (Root() + "/empty").c_str(), 1);
	setenv("XDG_DATA_DIRS", (Root() + "/empty").c_str(), 1);
	setenv("HOME", (Root() + "/empty").c_str(), 1);
	std::string folder = fFiles + "/folder";
	fs::create_directories(folder);
	struct Case {
		std::string path;
		rgb_color centre;
	} cases[] = {
	        {folder, {232, 184, 72, 255}},
	        {File("program",
	              "\x7f"
	              "ELF",
	              0755),
	         {235, 240, 248, 255}},
	        {File("readme.txt", "hello\n"), {250, 250, 250, 255}},
	        {File("data.bin", std::string("\0\1\2\3\xff\xfe", 6)), {250, 250, 250, 255}},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.path);
		const BBitmap* icon = Icon(test.path, 32);
		ASSERT_NE(icon, nullptr);
		EXPECT_EQ(icon->Bounds(), BRect(0, 0, 31, 31));
		EXPECT_EQ(icon->PixelAt(16, 20), test.centre);
	}
}

TEST_F(TrackerIconTest, NothingForAMissingEntry)
{
	BEntry missing((fFiles + "/missing.txt").c_str());
	EXPECT_EQ(Z::Tracker::GetTrackerIcon(missing, 16), nullptr);
	BEntry empty;
	EXPECT_EQ(Z::Tracker::GetTrackerIcon(empty, 16), nullptr);
}

// A 16 × 16 XPM, red but for a transparent top-left pixel.
std::string RedXpm()
{
	std::string xpm = "/* XPM */\nstatic char* icon[] = {\n\"16 16 2 1\",\n\"  c None\",\n\". c #FF0000\",\n";
	for (int y = 0; y < 16; y++)
		xpm += std::string("\"") + (y == 0 ? " " : ".") + std::string(15, '.') + "\",\n";
	return xpm + "};\n";
}

TEST_F(TrackerIconTest, XpmIconsOfAThemeAreRead)
{
	std::string path = File("old.txt", "text\n");
	kit::test::WriteFile(fIcons + "/TestTheme/16x16/mimetypes/text-plain.xpm", RedXpm());
	Later();
	const BBitmap* icon = Icon(path, 16);
	ASSERT_NE(icon, nullptr);
	EXPECT_EQ(icon->Bounds(), BRect(0, 0, 15, 15));
	EXPECT_EQ(icon->PixelAt(0, 0).alpha, 0);
	EXPECT_EQ(icon->PixelAt(8, 8), (rgb_color{255, 0, 0, 255}));
}

TEST_F(TrackerIconTest, ALargeIconShrinksWithoutLosingThinLines)
{
	// White, with both diagonals drawn two pixels wide in black: sampling
	// every 16th pixel would keep one diagonal and miss the other.
	kit::test::Pixels pixels{256, 256, std::vector<uint8_t>(256 * 256 * 4, 255)};
	for (int i = 0; i < 256; i++) {
		for (int x : {i, std::min(i + 1, 255), 255 - i, std::max(254 - i, 0)}) {
			uint8_t* pixel = &pixels.bgra[(size_t(i) * 256 + size_t(x)) * 4];
			pixel[0] = pixel[1] = pixel[2] = 0;
		}
	}
	kit::test::WriteFile(fIcons + "/TestTheme/256x256/mimetypes/text-plain.png",
	                     kit::test::EncodePng(pixels));
	Later();
	const BBitmap* icon = Icon(File("big.txt", "text\n"), 16);
	ASSERT_NE(icon, nullptr);
	ASSERT_EQ(icon->Bounds(), BRect(0, 0, 15, 15));
	for (int i = 0; i < 16; i++) {
		SCOPED_TRACE(i);
		const int main = icon->PixelAt(i, i).red, anti = icon->PixelAt(15 - i, i).red;
		// Both diagonals come out equally grey; the rest stays white.
		EXPECT_LT(main, 240);
		EXPECT_LT(anti, 240);
		EXPECT_NEAR(main, anti, 2);
	}
	for (auto [x, y] : {std::pair{8, 0}, {0, 8}, {15, 8}, {8, 15}})
		EXPECT_EQ(icon->PixelAt(x, y), (rgb_color{255, 255, 255, 255})) << x << "," << y;
}

TEST_F(TrackerIconTest, AChangedThemeDirectoryIsReadAgain)
{
	std::string path = File("changing.txt", "text\n");
	AddIcon("TestTheme", "16x16/mimetypes", "text-x-generic", 1, 16);
	ExpectTagged(Icon(path, 16), 1, 16);

	// A more specific icon installed while the desktop runs: seen at the
	// next look at the directory, without a restart.
	std::string specific = fIcons + "/TestTheme/16x16/mimetypes/text-plain.png";
	kit::test::WriteFile(specific, TaggedPng(2, 16));
	ExpectTagged(Icon(path, 16), 1, 16); // not yet: the directory was read just now
	Later();
	ExpectTagged(Icon(path, 16), 2, 16);

	fs::remove(specific);
	Later();
	ExpectTagged(Icon(path, 16), 1, 16);
}

TEST_F(TrackerIconTest, TheThemesIconCacheAnswersWhileItIsNewerThanTheTheme)
{
	std::string path = File("cached.txt", "text\n");
	const std::string directory = fIcons + "/TestTheme/16x16/mimetypes";
	kit::test::WriteFile(directory + "/text-x-generic.png", TaggedPng(1, 16));
	const std::string update = "gtk-update-icon-cache --quiet --force " + fIcons + "/TestTheme";
	ASSERT_EQ(std::system(update.c_str()), 0);
	ASSERT_TRUE(fs::exists(fIcons + "/TestTheme/icon-theme.cache"));

	// An icon added without updating the cache: the cache is believed, as
	// GTK believes it, while the theme's folder is not newer than it.
	kit::test::WriteFile(directory + "/text-plain.png", TaggedPng(2, 16));
	const std::string theme = fIcons + "/TestTheme";
	auto cacheTime = fs::last_write_time(theme + "/icon-theme.cache");
	fs::last_write_time(theme, cacheTime - std::chrono::hours(1));
	ExpectTagged(Icon(path, 16), 1, 16);

	// Once the folder is newer than the cache, its directories are read.
	fs::last_write_time(theme, cacheTime + std::chrono::seconds(1));
	Later();
	ExpectTagged(Icon(path, 16), 2, 16);
}

} // namespace
