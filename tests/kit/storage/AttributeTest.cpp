/*
 * Exercises typed attributes on files: writing, reading, listing and removing them through BNode,
 * and their form as Linux extended attributes. A fixture gives each test a new file with an open
 * node, and a parameterised test sends values of many types through the same round trip. Some
 * tests go past the kit with setxattr and getxattr, to check values written by others and the
 * bytes the kit stores. The last ones use file systems without user attributes, where the calls
 * must fail and leave the caller's data alone.
 */
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "File.h"
#include "Node.h"
#include "StorageTestUtil.h"
#include "TestEnvironment.h"
#include "TypeConstants.h"

namespace {

// Each test gets its own file, so the names it lists are the ones it wrote itself.
class AttributeTest : public testing::Test {
protected:
	void SetUp() override
	{
		fPath = kit::test::FreshDirectory() + "/settings";
		// The BFile serves to create the file and closes at the end of SetUp, while fNode holds
		// its own opening of the same path.
		BFile file(fPath.c_str(), B_READ_WRITE | B_CREATE_FILE);
		ASSERT_EQ(file.InitCheck(), B_OK);
		ASSERT_EQ(fNode.SetTo(fPath.c_str()), B_OK);
	}

	// Rewinds before listing, so a test can call it again after adding or removing attributes. The
	// set makes the comparison independent of the order in which the file system returns names.
	std::set<std::string> Names()
	{
		std::set<std::string> names;
		EXPECT_EQ(fNode.RewindAttrs(), B_OK);
		char name[B_ATTR_NAME_LENGTH];
		while (fNode.GetNextAttrName(name) == B_OK)
			names.insert(name);
		return names;
	}

	std::string fPath;
	BNode fNode;
};

// The value is held as plain bytes, so one test body can handle every type.
struct TypedValue {
	const char* label;
	type_code type;
	std::vector<uint8> bytes;
};

void PrintTo(const TypedValue& v, std::ostream* os)
{
	*os << v.label;
}

// Copies the value's in-memory bytes, so T must be trivially copyable.
template <typename T> TypedValue Typed(const char* label, type_code type, T value)
{
	std::vector<uint8> bytes(sizeof(T));
	memcpy(bytes.data(), &value, sizeof(T));
	return TypedValue{label, type, bytes};
}

class AttributeRoundTrip : public AttributeTest, public testing::WithParamInterface<TypedValue> {};

TEST_P(AttributeRoundTrip, KeepsValueAndType)
{
	const TypedValue& v = GetParam();
	ASSERT_EQ(fNode.WriteAttr("value", v.type, 0, v.bytes.data(), v.bytes.size()),
	          static_cast<ssize_t>(v.bytes.size()));
	attr_info info;
	ASSERT_EQ(fNode.GetAttrInfo("value", &info), B_OK);
	EXPECT_EQ(info.type, v.type);
	EXPECT_EQ(info.size, static_cast<off_t>(v.bytes.size()));
	// Another node on the same file sees the same thing.
	BNode other(fPath.c_str());
	// Four bytes longer than the value and filled with a marker: the read must return the value's
	// size, not the buffer's, and leave the extra bytes as they were.
	std::vector<uint8> read(v.bytes.size() + 4, 0xee);
	ASSERT_EQ(other.ReadAttr("value", v.type, 0, read.data(), read.size()),
	          static_cast<ssize_t>(v.bytes.size()));
	EXPECT_TRUE(std::equal(v.bytes.begin(), v.bytes.end(), read.begin()));
	EXPECT_EQ(read[v.bytes.size()], 0xee); // nothing past the value is touched
}

INSTANTIATE_TEST_SUITE_P(
        EveryType, AttributeRoundTrip,
        testing::Values(Typed("int8", B_INT8_TYPE, int8(-5)),
                        Typed("int16", B_INT16_TYPE, int16(-300)),
                        Typed("int32", B_INT32_TYPE, int32(10)),
                        Typed("int64", B_INT64_TYPE, int64(1) << 40),
                        Typed("float", B_FLOAT_TYPE, 300.0f), Typed("double", B_DOUBLE_TYPE, 2.5),
                        Typed("bool", B_BOOL_TYPE, true),
                        TypedValue{"string", B_STRING_TYPE, {'h', 'i', 0}},
                        TypedValue{"raw", B_RAW_TYPE, {0x00, 0xff, 0x10}},
                        TypedValue{"own-type", 'Zeta', {1, 2, 3, 4, 5}},
                        // ext4 keeps a file's attributes in one block: stay well below 4 KiB.
                        TypedValue{"big", B_RAW_TYPE, std::vector<uint8>(2000, 0x5a)}),
        [](const testing::TestParamInfo<TypedValue>& info) {
	        // GoogleTest accepts only letters, digits and underscores in test names, so "own-type"
	        // becomes "own_type".
	        std::string name = info.param.label;
	        std::replace(name.begin(), name.end(), '-', '_');
	        return name;
        });

TEST_F(AttributeTest, ZeroLengthExistsAndReadsNothing)
{
	// A null buffer is accepted here because the size is zero.
	ASSERT_EQ(fNode.WriteAttr("empty", B_INT32_TYPE, 0, nullptr, 0), 0);
	int32 value = 10;
	EXPECT_EQ(fNode.ReadAttr("empty", B_INT32_TYPE, 0, &value, sizeof(value)), 0);
	EXPECT_EQ(value, 10); // the caller's default stays
	attr_info info;
	ASSERT_EQ(fNode.GetAttrInfo("empty", &info), B_OK);
	EXPECT_EQ(info.type, B_INT32_TYPE);
	EXPECT_EQ(info.size, 0);
	EXPECT_EQ(Names(), std::set<std::string>({"empty"}));
	// A missing attribute is an error, unlike an empty one, which reads as 0 bytes.
	EXPECT_EQ(fNode.ReadAttr("missing", B_INT32_TYPE, 0, &value, sizeof(value)), B_ENTRY_NOT_FOUND);
}

TEST_F(AttributeTest, ShortAndLongReads)
{
	// A 2-byte title position read into a zeroed 4-byte value.
	int16 position = 1;
	ASSERT_EQ(fNode.WriteAttr("titlePosition", B_INT16_TYPE, 0, &position, 2), 2);
	int32 layout = 0;
	// Asks for 4 bytes but gets the 2 that are stored. The upper half of layout keeps its zeros,
	// so on a little-endian machine the result is 1.
	EXPECT_EQ(fNode.ReadAttr("titlePosition", B_INT16_TYPE, 0, &layout, sizeof(layout)), 2);
	EXPECT_EQ(layout, 1);

	// A value longer than the buffer reads only the buffer's length.
	const char text[] = "abcdefgh";
	// The size is 9 because the array includes the terminating null byte.
	ASSERT_EQ(fNode.WriteAttr("text", B_STRING_TYPE, 0, text, sizeof(text)), 9);
	char buffer[4] = {};
	EXPECT_EQ(fNode.ReadAttr("text", B_STRING_TYPE, 0, buffer, 3), 3);
	EXPECT_EQ(std::string(buffer, 3), "abc");
	// From offset 6, 9 - 6 = 3 bytes remain: g, h and the null byte.
	EXPECT_EQ(fNode.ReadAttr("text", B_STRING_TYPE, 6, buffer, 4), 3);
	EXPECT_EQ(std::string(buffer, 3), std::string("gh\0", 3));
	// Reading at or beyond the end yields 0 bytes and is no error, while a negative offset is
	// refused.
	EXPECT_EQ(fNode.ReadAttr("text", B_STRING_TYPE, 9, buffer, 4), 0);
	EXPECT_EQ(fNode.ReadAttr("text", B_STRING_TYPE, 1000, buffer, 4), 0);
	EXPECT_EQ(fNode.ReadAttr("text", B_STRING_TYPE, -1, buffer, 4), B_BAD_VALUE);
	BString string;
	// The stored null byte ends the string and does not become part of it.
	ASSERT_EQ(fNode.ReadAttrString("text", &string), B_OK);
	EXPECT_EQ(string, "abcdefgh");
}

TEST_F(AttributeTest, WritesReplaceAtZeroAndSpliceBeyond)
{
	ASSERT_EQ(fNode.WriteAttr("a", B_RAW_TYPE, 0, "123456", 6), 6);
	// A write at offset 0 replaces the value whole, type and length included: 6 raw bytes become 2
	// bytes of int16.
	ASSERT_EQ(fNode.WriteAttr("a", B_INT16_TYPE, 0, "xy", 2), 2);
	attr_info info;
	ASSERT_EQ(fNode.GetAttrInfo("a", &info), B_OK);
	EXPECT_EQ(info.type, B_INT16_TYPE);
	EXPECT_EQ(info.size, 2);

	// A write at 4 into a value of 2 bytes fills bytes 2 and 3 with zeros, so the result is 4 + 2
	// = 6 bytes long.
	ASSERT_EQ(fNode.WriteAttr("a", B_RAW_TYPE, 4, "zz", 2), 2);
	char buffer[8];
	ASSERT_EQ(fNode.ReadAttr("a", B_RAW_TYPE, 0, buffer, sizeof(buffer)), 6);
	EXPECT_EQ(std::string(buffer, 6), std::string("xy\0\0zz", 6));

	// Linux limits an extended attribute to 65536 bytes, and the kit's header takes 8, leaving
	// 65528 for the value. This is one byte more, as is the single byte written at offset 65528
	// below.
	std::vector<uint8> tooBig(65529);
	EXPECT_EQ(fNode.WriteAttr("a", B_RAW_TYPE, 0, tooBig.data(), tooBig.size()), B_BAD_VALUE);
	EXPECT_EQ(fNode.WriteAttr("a", B_RAW_TYPE, 65528, "x", 1), B_BAD_VALUE);
}

TEST_F(AttributeTest, RemoveListAndNames)
{
	int32 value = 1;
	for (const char* name : {"windowWidth", "iconSize", "displayTime", "BEOS:TYPE"})
		ASSERT_EQ(fNode.WriteAttr(name, B_INT32_TYPE, 0, &value, 4), 4);
	EXPECT_EQ(Names(),
	          std::set<std::string>({"windowWidth", "iconSize", "displayTime", "BEOS:TYPE"}));
	ASSERT_EQ(fNode.RemoveAttr("displayTime"), B_OK);
	// Removing a name twice is reported as missing, not silently accepted.
	EXPECT_EQ(fNode.RemoveAttr("displayTime"), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(fNode.ReadAttr("displayTime", B_INT32_TYPE, 0, &value, 4), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(Names(), std::set<std::string>({"windowWidth", "iconSize", "BEOS:TYPE"}));

	// Extended attributes outside the user namespace are not the kit's.
	EXPECT_EQ(Names().count("selinux"), 0u);

	EXPECT_EQ(fNode.WriteAttr("", B_INT32_TYPE, 0, &value, 4), B_BAD_VALUE);
	EXPECT_EQ(fNode.WriteAttr(nullptr, B_INT32_TYPE, 0, &value, 4), B_BAD_VALUE);
	// Linux allows 255 bytes for an attribute's name, and the prefix "user." takes 5 of them, so
	// 250 is the longest that fits.
	std::string longest(250, 'n');
	EXPECT_EQ(fNode.WriteAttr(longest.c_str(), B_INT32_TYPE, 0, &value, 4), 4);
	std::string tooLong(251, 'n');
	EXPECT_EQ(fNode.WriteAttr(tooLong.c_str(), B_INT32_TYPE, 0, &value, 4), B_NAME_TOO_LONG);
	// A node that was never set to a file must report that, before the attribute's name matters.
	BNode unset;
	EXPECT_EQ(unset.ReadAttr("x", B_INT32_TYPE, 0, &value, 4), B_NO_INIT);
}

TEST_F(AttributeTest, ForeignValuesReadAsRaw)
{
	// What setfattr -n user.foreign -v hello writes: no kit header.
	ASSERT_EQ(setxattr(fPath.c_str(), "user.foreign", "hello", 5, 0), 0);
	ASSERT_EQ(setxattr(fPath.c_str(), "user.nothing", "", 0, 0), 0);
	attr_info info;
	// Without the kit's header the whole value counts as data, so the size is all 5 bytes and the
	// type falls back to raw.
	ASSERT_EQ(fNode.GetAttrInfo("foreign", &info), B_OK);
	EXPECT_EQ(info.type, B_RAW_TYPE);
	EXPECT_EQ(info.size, 5);
	char buffer[8];
	EXPECT_EQ(fNode.ReadAttr("foreign", B_RAW_TYPE, 0, buffer, sizeof(buffer)), 5);
	EXPECT_EQ(std::string(buffer, 5), "hello");
	ASSERT_EQ(fNode.GetAttrInfo("nothing", &info), B_OK);
	EXPECT_EQ(info.size, 0);
	// And the kit's own form is what the file carries.
	float width = 300.0f;
	ASSERT_EQ(fNode.WriteAttr("windowWidth", B_FLOAT_TYPE, 0, &width, 4), 4);
	// Larger than the 12 bytes expected, so a longer stored value would show up as a different
	// count.
	uint8 stored[16];
	ASSERT_EQ(getxattr(fPath.c_str(), "user.windowWidth", stored, sizeof(stored)), 12);
	// The header is 4 fixed bytes followed by the type code with its letters in reading order,
	// then the value. The literal is split after \x01 because F is a hex digit and would otherwise
	// be taken into the escape.
	EXPECT_EQ(std::string(reinterpret_cast<char*>(stored), 8), std::string("kat\x01"
	                                                                       "FLOT",
	                                                                       8));
	EXPECT_EQ(memcmp(stored + 8, &width, 4), 0);
}

// Every attribute call on a node of a file system without user extended
// attributes fails with B_ATTRIBUTES_UNSUPPORTED.
void ExpectUnsupported(const char* path)
{
	BNode node(path);
	ASSERT_EQ(node.InitCheck(), B_OK) << path;
	int32 value = 7;
	EXPECT_EQ(node.WriteAttr("x", B_INT32_TYPE, 0, &value, 4), B_ATTRIBUTES_UNSUPPORTED);
	EXPECT_EQ(node.ReadAttr("x", B_INT32_TYPE, 0, &value, 4), B_ATTRIBUTES_UNSUPPORTED);
	attr_info info;
	EXPECT_EQ(node.GetAttrInfo("x", &info), B_ATTRIBUTES_UNSUPPORTED);
	// For removal and listing, the check is just that they do not succeed.
	EXPECT_NE(node.RemoveAttr("x"), B_OK);
	char name[B_ATTR_NAME_LENGTH];
	EXPECT_NE(node.GetNextAttrName(name), B_OK);
	// The failed read must leave the caller's variable unchanged.
	EXPECT_EQ(value, 7);
}

TEST(AttributesUnsupported, OnProcfs)
{
	// Exists for each Linux process and needs no mount, so this case also runs where the ramfs
	// test is skipped.
	ExpectUnsupported("/proc/self/comm");
}

TEST(AttributesUnsupported, OnARamfsMount)
{
	// A private mount namespace keeps the mount to this test process.
	if (unshare(CLONE_NEWNS) != 0 ||
	    mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
		GTEST_SKIP() << "no permission to mount here";
	std::string dir = kit::test::FreshDirectory() + "/ramfs";
	ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
	// Unsharing may be allowed where mounting a ramfs is not, so this too skips the test instead
	// of failing it.
	if (mount("ramfs", dir.c_str(), "ramfs", 0, nullptr) != 0)
		GTEST_SKIP() << "ramfs cannot be mounted here";
	std::string file = dir + "/file";
	BFile created(file.c_str(), B_READ_WRITE | B_CREATE_FILE);
	ASSERT_EQ(created.InitCheck(), B_OK);
	ExpectUnsupported(file.c_str());
	// The file is still open through created, which would make a plain unmount fail as busy.
	// Detaching removes the mount from the tree now and releases it once the file closes.
	umount2(dir.c_str(), MNT_DETACH);
}

} // namespace
