// A notice's icon and overlay icon from its message: an archived bitmap, a
// file's icon as the file manager shows it (from an icon theme made by the
// test), or an image file; always scaled to the icon size (the overlay to a
// quarter of it).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include <Bitmap.h>
#include <Node.h>
#include <TrackerIcon.h>

#include "Bellwether.h"
#include "ImageFixtures.h"
#include "InfoView.h"
#include "InfoWindow.h"
#include "ServerHarness.h"
#include "TestEnvironment.h"

using namespace Bellwether;
using bwtest::Notice;

namespace fs = std::filesystem;

namespace {

std::string Root()
{
	return kit::test::PrivateRoot();
}

// The path is split as text without looking at the disk, so a file that does not exist can be
// named too. It should be absolute, since the part before the last slash becomes the directory.
entry_ref Ref(const std::string& path)
{
	fs::path p(path);
	return entry_ref(p.parent_path().c_str(), p.filename().c_str());
}

// A solid 32 × 32 PNG of one colour.
std::vector<uint8_t> SolidPng(uint8_t red, uint8_t green, uint8_t blue, uint32_t size = 32)
{
	// Four bytes per pixel with no padding between rows: 32 × 32 × 4 = 4096 bytes.
	kit::test::Pixels pixels{size, size, std::vector<uint8_t>(size_t(size) * size * 4)};
	// Bytes are stored blue first although the parameters start with red. Alpha is 255, so the
	// colour can be compared exactly after scaling.
	for (size_t i = 0; i < pixels.bgra.size(); i += 4) {
		pixels.bgra[i] = blue;
		pixels.bgra[i + 1] = green;
		pixels.bgra[i + 2] = red;
		pixels.bgra[i + 3] = 255;
	}
	return kit::test::EncodePng(pixels);
}

// Copies of the bitmaps the notice's view holds, null where it has none, and what was printed to
// standard output while it was made.
struct Icons {
	std::unique_ptr<BBitmap> icon;
	std::unique_ptr<BBitmap> overlay;
	std::string out;
};

class ExtractIcon : public testing::Test {
protected:
	void SetUp() override
	{
		// A theme of our own with a document, a folder and an application
		// icon, each of its own colour.
		const std::string theme = Root() + "/home/.local/share/icons/NoticeTheme";
		for (const char* folder : {"32x32/mimetypes", "32x32/places", "32x32/apps"})
			fs::create_directories(theme + "/" + folder);
		// Each folder is declared with the one fixed size of 32, so an icon of 16 in the tests has
		// to come from scaling.
		kit::test::WriteFile(
		        theme + "/index.theme",
		        std::string(
		                "[Icon Theme]\nName=NoticeTheme\nDirectories=32x32/mimetypes,32x32/places,"
		                "32x32/apps\n\n[32x32/mimetypes]\nSize=32\nType=Fixed\n\n[32x32/places]\n"
		                "Size=32\nType=Fixed\n\n[32x32/apps]\nSize=32\nType=Fixed\n"));
		kit::test::WriteFile(theme + "/32x32/mimetypes/text-plain.png", SolidPng(10, 20, 30));
		kit::test::WriteFile(theme + "/32x32/places/folder.png", SolidPng(40, 50, 60));
		kit::test::WriteFile(theme + "/32x32/apps/notice-tool.png", SolidPng(70, 80, 90));
		// Set before the server starts, so that the theme is already chosen when the first icon is
		// looked up.
		setenv("KIT_ICON_THEME", "NoticeTheme", 1);

		fProgram = Root() + "/notice-tool";
		kit::test::WriteFile(fProgram, std::string("#!/bin/sh\n"));
		// The execute permission makes the script a program; the desktop entry below then ties its
		// path to an icon name.
		chmod(fProgram.c_str(), 0755);
		const std::string applications = Root() + "/home/.local/share/applications";
		fs::create_directories(applications);
		// Exec holds the script's full path and Icon names the picture in the theme's apps folder,
		// which is how the program comes by the colour (70, 80, 90).
		kit::test::WriteFile(applications + "/notice-tool.desktop",
		                     "[Desktop Entry]\nType=Application\nName=Tool\nExec=" + fProgram +
		                             "\nIcon=notice-tool\n");
		fs::create_directories(Root() + "/folder");
		kit::test::WriteFile(Root() + "/document.txt", std::string("words\n"));
		kit::test::WriteFile(Root() + "/picture.png",
		                     kit::test::EncodePng(kit::test::Quadrants(32, 16)));
		kit::test::WriteFile(Root() + "/photo.jpg",
		                     kit::test::EncodeJpeg(kit::test::Quadrants(64, 64, true)));
		// Half of a valid PNG: it starts as an image should but its data ends early, so reading
		// fails part of the way through and not at the signature.
		std::vector<uint8_t> truncated = kit::test::EncodePng(kit::test::Quadrants(64, 64));
		truncated.resize(truncated.size() / 2);
		kit::test::WriteFile(Root() + "/truncated.png", truncated);

		fServer = std::make_unique<bwtest::ServerHarness>();
	}
	void TearDown() override { fServer.reset(); }

	// Shows one notice and returns copies of its icons. It reads the last view, so the message
	// must add a notice of its own. The bitmaps are copied under the lock because the originals
	// belong to a view that the window's thread may change or delete.
	Icons Show(BMessage notice)
	{
		Icons icons;
		testing::internal::CaptureStdout();
		fServer->SendToApp(notice);
		fServer->SyncWindow();
		icons.out = testing::internal::GetCapturedStdout();
		fServer->Locked([&] {
			InfoWindow* window = fServer->Window();
			InfoView* view = window->InfoViewAt(window->CountInfoViews() - 1);
			if (view->Icon())
				icons.icon = std::make_unique<BBitmap>(*view->Icon());
			if (view->OverlayIcon())
				icons.overlay = std::make_unique<BBitmap>(*view->OverlayIcon());
		});
		return icons;
	}

	// Means "add no type field". It lies outside the kinds the tests send, which include a
	// negative one.
	static constexpr int32 kNoKind = INT32_MIN;

	static BMessage WithRef(const std::string& path, int32 kind = kNoKind,
	                        const char* refField = kIconRefField,
	                        const char* typeField = kIconTypeField)
	{
		BMessage notice = Notice("iconic");
		entry_ref ref = Ref(path);
		notice.AddRef(refField, &ref);
		if (kind != kNoKind)
			notice.AddInt32(typeField, kind);
		return notice;
	}

	std::string fProgram;
	std::unique_ptr<bwtest::ServerHarness> fServer;
};

// The failed assertion on a null icon leaves only this helper, so the calling test goes on. A
// BRect includes its last pixel, so size 16 means the bounds (0, 0, 15, 15). Only the centre pixel
// is compared.
void ExpectSolid(const BBitmap* icon, rgb_color colour, int32 size = 16)
{
	ASSERT_NE(icon, nullptr);
	EXPECT_EQ(icon->Bounds(), BRect(0, 0, size - 1, size - 1));
	EXPECT_EQ(icon->PixelAt(size / 2, size / 2), colour);
}

TEST_F(ExtractIcon, FileManagerIconsOfAnApplicationAFolderAndADocument)
{
	// "iconType" 0, or none: the icon the file manager shows, scaled to 16.
	ExpectSolid(Show(WithRef(fProgram)).icon.get(), {70, 80, 90, 255});
	ExpectSolid(Show(WithRef(Root() + "/folder", 0)).icon.get(), {40, 50, 60, 255});
	ExpectSolid(Show(WithRef(Root() + "/document.txt", 0)).icon.get(), {10, 20, 30, 255});
	// The file's own icon attribute comes before anything else.
	std::vector<uint8> large(32 * 32, 0x2a);
	// An icon attribute of 32 × 32 = 1024 bytes, one palette index per pixel. The same program
	// gave the theme's colour above, so the change is due to the attribute alone.
	BNode(fProgram.c_str())
	        .WriteAttr(KIT_LARGE_ICON_ATTRIBUTE, B_LARGE_ICON_TYPE, 0, large.data(), large.size());
	Icons icons = Show(WithRef(fProgram));
	ASSERT_NE(icons.icon, nullptr);
	// Scaling keeps the colour space, so the palette index can be checked as a raw byte with no
	// conversion to a colour.
	EXPECT_EQ(icons.icon->ColorSpace(), B_CMAP8);
	EXPECT_EQ(icons.icon->Bounds(), BRect(0, 0, 15, 15));
	EXPECT_EQ(static_cast<const uint8*>(icons.icon->Bits())[0], 0x2a);
	EXPECT_EQ(icons.out, "");
}

TEST_F(ExtractIcon, ImageFiles)
{
	// Width 16, the height following the image: 32 × 16 gives 16 × 8.
	Icons png = Show(WithRef(Root() + "/picture.png", 1));
	ASSERT_NE(png.icon, nullptr);
	// The bottom edge follows from the inclusive edges of the source: 15 × 15 / 31 = 7.26, cut to
	// 7, which makes eight rows.
	EXPECT_EQ(png.icon->Bounds(), BRect(0, 0, 15, 7));
	EXPECT_EQ(png.icon->PixelAt(0, 0), (rgb_color{255, 0, 0, 255}));
	// Partial transparency comes through the scaling unchanged.
	EXPECT_EQ(png.icon->PixelAt(15, 7).alpha, 128);
	Icons jpeg = Show(WithRef(Root() + "/photo.jpg", 1));
	ASSERT_NE(jpeg.icon, nullptr);
	EXPECT_EQ(jpeg.icon->Bounds(), BRect(0, 0, 15, 15));
	EXPECT_EQ(png.out + jpeg.out, "");

	// What cannot be read gives no icon and the diagnostic; the notice shows.
	for (const char* name : {"/document.txt", "/truncated.png", "/missing.png"}) {
		SCOPED_TRACE(name);
		// Type 1 asks for an image only. The text document gets no icon here, although type 0
		// finds one for it in the theme.
		Icons none = Show(WithRef(Root() + name, 1));
		EXPECT_EQ(none.icon, nullptr);
		EXPECT_EQ(none.out, "Error reading bitmap\n");
	}
}

TEST_F(ExtractIcon, OtherKindsAndNoFieldsGiveNothingSilently)
{
	// The ref names a readable picture, so the missing icon can only be due to the unknown type.
	for (int32 kind : {2, -7}) {
		Icons icons = Show(WithRef(Root() + "/picture.png", kind));
		EXPECT_EQ(icons.icon, nullptr);
		EXPECT_EQ(icons.out, "");
	}
	Icons plain = Show(Notice("plain"));
	EXPECT_EQ(plain.icon, nullptr);
	EXPECT_EQ(plain.overlay, nullptr);
	// Two notices from the loop and the plain one: an unknown icon type does not keep a notice
	// from showing.
	EXPECT_EQ(fServer->CountNotices(), 3);
}

TEST_F(ExtractIcon, ArchivedBitmapWinsOverTheRef)
{
	BMessage notice = WithRef(Root() + "/picture.png", 1);
	BBitmap archived(BRect(0, 0, 63, 63), B_RGBA32);
	// Every byte is the same, alpha included, so the expected colour does not depend on the order
	// of the channels.
	memset(archived.Bits(), 0x55, archived.BitsLength());
	BMessage archive;
	ASSERT_EQ(archived.Archive(&archive), B_OK);
	notice.AddMessage(kIconField, &archive);
	ExpectSolid(Show(notice).icon.get(), {0x55, 0x55, 0x55, 0x55});

	// An archive that makes no bitmap gives no icon, silently.
	BMessage broken = WithRef(Root() + "/picture.png", 1);
	// The ref beside this archive is a good picture, yet no icon appears: once the bitmap field is
	// present, the ref is not used as a fallback.
	BMessage junk('junk');
	junk.AddInt32("_cspace", 12345);
	broken.AddMessage(kIconField, &junk);
	Icons none = Show(broken);
	EXPECT_EQ(none.icon, nullptr);
	EXPECT_EQ(none.out, "");
}

TEST_F(ExtractIcon, OverlayAtAQuarterOfTheIconSize)
{
	BMessage notice = WithRef(Root() + "/picture.png", 1);
	entry_ref folder = Ref(Root() + "/folder");
	notice.AddRef(kOverlayIconRefField, &folder);
	Icons icons = Show(notice);
	ASSERT_NE(icons.icon, nullptr);
	// A quarter of 16 is 4. No overlay type was given, so the folder's icon comes from the theme,
	// just as for a main icon without a type.
	ExpectSolid(icons.overlay.get(), {40, 50, 60, 255}, 4);

	BMessage image = Notice("overlay only");
	entry_ref picture = Ref(Root() + "/photo.jpg");
	image.AddRef(kOverlayIconRefField, &picture);
	image.AddInt32(kOverlayIconTypeField, 1);
	Icons overlayOnly = Show(image);
	// The two icons are read independently: an overlay does not need a main icon and does not
	// become one.
	EXPECT_EQ(overlayOnly.icon, nullptr);
	ASSERT_NE(overlayOnly.overlay, nullptr);
	EXPECT_EQ(overlayOnly.overlay->Bounds(), BRect(0, 0, 3, 3));
}

} // namespace
