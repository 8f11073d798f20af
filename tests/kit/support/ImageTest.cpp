/*
 * Loads a small add-on through the image calls, looks up its symbols, unloads it, and checks the
 * error that each wrong use gives. The add-on's path comes from KIT_TEST_ADD_ON, which must be
 * defined when this is compiled. An id is good from load_add_on until it is passed to
 * unload_add_on.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Image.h"
#include "TestEnvironment.h"

namespace {

std::string TestAddOnPath()
{
	return std::string(KIT_TEST_ADD_ON);
}

}  // namespace

TEST(ImageTest, LoadsAnAddOnAndFindsItsFunctionAndData)
{
	image_id image = load_add_on(TestAddOnPath().c_str());
	ASSERT_GT(image, 0);

	void* function = nullptr;
	ASSERT_EQ(get_image_symbol(image, "test_add_on_twice", B_SYMBOL_TYPE_TEXT, &function), B_OK);
	EXPECT_EQ(reinterpret_cast<int (*)(int)>(function)(21), 42);

	void* data = nullptr;
	ASSERT_EQ(get_image_symbol(image, "test_add_on_value", B_SYMBOL_TYPE_DATA, &data), B_OK);
	EXPECT_EQ(*static_cast<int*>(data), 42);

	// A non-null marker: a failed lookup must leave the caller's pointer as it was.
	void* missing = reinterpret_cast<void*>(1);
	EXPECT_EQ(get_image_symbol(image, "no_such_symbol", B_SYMBOL_TYPE_ANY, &missing), B_MISSING_SYMBOL);
	EXPECT_EQ(missing, reinterpret_cast<void*>(1));
	EXPECT_EQ(get_image_symbol(image, nullptr, B_SYMBOL_TYPE_ANY, &missing), B_BAD_VALUE);

	EXPECT_EQ(unload_add_on(image), B_OK);
	EXPECT_EQ(unload_add_on(image), B_BAD_IMAGE_ID);
	EXPECT_EQ(get_image_symbol(image, "test_add_on_twice", B_SYMBOL_TYPE_TEXT, &function), B_BAD_IMAGE_ID);
}

TEST(ImageTest, TwoLoadsGiveTwoIdsThatUnloadSeparately)
{
	image_id first = load_add_on(TestAddOnPath().c_str());
	image_id second = load_add_on(TestAddOnPath().c_str());
	ASSERT_GT(first, 0);
	ASSERT_GT(second, 0);
	EXPECT_NE(first, second);
	// Both ids come from the same file, so dropping the first must not take the code away from the
	// second: its function still turns 4 into 8.
	EXPECT_EQ(unload_add_on(first), B_OK);

	void* function = nullptr;
	ASSERT_EQ(get_image_symbol(second, "test_add_on_twice", B_SYMBOL_TYPE_TEXT, &function), B_OK);
	EXPECT_EQ(reinterpret_cast<int (*)(int)>(function)(4), 8);
	EXPECT_EQ(unload_add_on(second), B_OK);
}

TEST(ImageTest, FilesThatAreNoAddOnsAreRefused)
{
	std::string folder = kit::test::PrivateRoot();
	std::string notALibrary = folder + "/not-a-library.so";
	std::ofstream(notALibrary) << "plain text\n";

	EXPECT_EQ(load_add_on(nullptr), B_BAD_VALUE);
	EXPECT_EQ(load_add_on(""), B_BAD_VALUE);
	EXPECT_EQ(load_add_on((folder + "/missing.so").c_str()), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(load_add_on(notALibrary.c_str()), B_NOT_AN_EXECUTABLE);
	// A directory does exist, so it gets the error of the text file and not B_ENTRY_NOT_FOUND.
	EXPECT_EQ(load_add_on(folder.c_str()), B_NOT_AN_EXECUTABLE);
	EXPECT_EQ(unload_add_on(-1), B_BAD_IMAGE_ID);
}
