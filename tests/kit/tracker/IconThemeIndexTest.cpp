// index.theme parsing and the size rules of theme directories: pure
// functions, tested on text.
#include <gtest/gtest.h>

#include "IconThemeIndex.h"

namespace {

using Type = kit::IconThemeDirectory::Type;

TEST(IconThemeIndex, ReadsThemeAndDirectories)
{
	kit::IconThemeIndex index;
	// The text mixes good and bad entries. Name[de] must not replace Name, blanks and empty items
	// in Inherits are dropped, and the entries of ScaledDirectories follow those of Directories in
	// one list.
	ASSERT_TRUE(kit::ParseIconThemeIndex(R"(# a theme
[Icon Theme]
Name=Test
Name[de]=Prüfung
Inherits= Parent , Other,,
Directories=16x16/apps,scalable/apps,48x48/apps,bad/size,../outside,missing,16x16/apps
ScaledDirectories=16x16@2/apps

[16x16/apps]
Size=16
Type=Fixed

[scalable/apps]
Size=64
MinSize=8
MaxSize=512
Type=Scalable

[48x48/apps]
Size=48
Threshold=4

[bad/size]
Size=-3

[../outside]
Size=16

[16x16@2/apps]
Size=16
Scale=2
)",
	                                     &index));
	EXPECT_EQ(index.name, "Test");
	EXPECT_EQ(index.inherits, (std::vector<std::string>{"Parent", "Other"}));
	// Eight listed names leave four: bad/size has a negative size, ../outside leads out of the
	// theme, missing has no group of its own, and the second 16x16/apps is a duplicate.
	ASSERT_EQ(index.directories.size(), 4u);
	// Keys left out get defaults: scale 1, minSize and maxSize equal to size, threshold 2, type
	// Threshold. So 48x48/apps, which sets only Size and Threshold, reads as 48, 1, 48, 48, 4.
	struct Expected {
		const char* path;
		int32 size, scale, minSize, maxSize, threshold;
		Type type;
	} expected[] = {
	        {"16x16/apps", 16, 1, 16, 16, 2, Type::Fixed},
	        {"scalable/apps", 64, 1, 8, 512, 2, Type::Scalable},
	        {"48x48/apps", 48, 1, 48, 48, 4, Type::Threshold},
	        {"16x16@2/apps", 16, 2, 16, 16, 2, Type::Threshold},
	};
	for (size_t i = 0; i < 4; i++) {
		SCOPED_TRACE(expected[i].path);
		const kit::IconThemeDirectory& got = index.directories[i];
		EXPECT_EQ(got.path, expected[i].path);
		EXPECT_EQ(got.size, expected[i].size);
		EXPECT_EQ(got.scale, expected[i].scale);
		EXPECT_EQ(got.minSize, expected[i].minSize);
		EXPECT_EQ(got.maxSize, expected[i].maxSize);
		EXPECT_EQ(got.threshold, expected[i].threshold);
		EXPECT_EQ(got.type, expected[i].type);
	}
}

TEST(IconThemeIndex, RefusesTextWithoutThemeGroup)
{
	kit::IconThemeIndex index;
	// Empty text, a different group, the group name without brackets, and a bracket that is never
	// closed. One index serves all four and must hold no directories after each.
	for (const char* text : {"", "[Desktop Entry]\nName=x\n", "Icon Theme\nDirectories=a\n",
	                         "[Icon Theme\nDirectories=a\n"}) {
		SCOPED_TRACE(text);
		EXPECT_FALSE(kit::ParseIconThemeIndex(text, &index));
		EXPECT_TRUE(index.directories.empty());
	}
}

TEST(IconThemeDirectory, MatchesAndMeasuresSizes)
{
	kit::IconThemeDirectory fixed{"f", 32, 1, 32, 32, 2, Type::Fixed};
	kit::IconThemeDirectory scalable{"s", 64, 1, 16, 256, 2, Type::Scalable};
	kit::IconThemeDirectory threshold{"t", 32, 1, 32, 32, 3, Type::Threshold};
	// The fixed directory matches 32 alone. The scalable one matches 16 to 256 and measures from
	// the nearer end, so 300 is 44 away. The threshold one takes 32 give or take 3, that is 29 to
	// 35, so 28 is 1 away and 40 is 5 away.
	struct Case {
		const kit::IconThemeDirectory* directory;
		int32 wanted;
		bool matches;
		int32 distance;
	} cases[] = {
	        {&fixed, 32, true, 0},       {&fixed, 31, false, 1},     {&fixed, 48, false, 16},
	        {&scalable, 16, true, 0},    {&scalable, 256, true, 0},  {&scalable, 8, false, 8},
	        {&scalable, 300, false, 44}, {&threshold, 29, true, 0},  {&threshold, 35, true, 0},
	        {&threshold, 28, false, 1},  {&threshold, 40, false, 5},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.directory->path + " " + std::to_string(test.wanted));
		EXPECT_EQ(test.directory->MatchesSize(test.wanted), test.matches);
		EXPECT_EQ(test.directory->SizeDistance(test.wanted), test.distance);
	}
}


} // namespace
