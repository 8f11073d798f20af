// BPropertyInfo: matching requests against a table, and its flattened form.
#include <gtest/gtest.h>

#include <PropertyInfo.h>

#include <cstring>

namespace {

// Checks BPropertyInfo against one shared table, first by matching requests, then by flattening it
// and reading it back. The numbers the matching test expects are positions in this table, so
// adding or moving a row changes them. The closing empty entry ends the list and is not counted,
// which leaves five properties, 0 to 4. Both flattening tests add kValues, and the last one cuts
// or alters the bytes to see them refused.
const property_info kTable[] = {
        {"message", {B_GET_PROPERTY}, {B_INDEX_SPECIFIER}, "get a message", 0, {}, {}, {}},
        {"message", {B_COUNT_PROPERTIES}, {B_DIRECT_SPECIFIER}, "count messages", 0, {}, {}, {}},
        {"message", {B_CREATE_PROPERTY}, {B_DIRECT_SPECIFIER}, "create a message", 0, {}, {}, {}},
        {"message", {B_SET_PROPERTY}, {B_INDEX_SPECIFIER}, "modify a message", 0, {}, {}, {}},
        {"any",
         {},
         {},
         NULL,
         7,
         {B_STRING_TYPE},
         {{{{"name", B_STRING_TYPE}, {"size", B_INT32_TYPE}}}},
         {}},
        {}};

const value_info kValues[] = {{"fast", 1, 0, "quickly", 0, {}}, {}};

} // namespace

TEST(PropertyInfo, FindMatchByCommandFormAndName)
{
	BPropertyInfo info(kTable);
	EXPECT_EQ(info.CountProperties(), 5);
	// Each row is one request and the table position it should give, -1 for no match.
	struct Case {
		uint32 command;
		int32 form;
		const char* property;
		int32 index; // of the specifier; commands count at 0 only
		int32 expected;
	};
	const Case cases[] = {
	        {B_GET_PROPERTY, B_INDEX_SPECIFIER, "message", 0, 0},
	        {B_COUNT_PROPERTIES, B_DIRECT_SPECIFIER, "message", 0, 1},
	        {B_CREATE_PROPERTY, B_DIRECT_SPECIFIER, "message", 0, 2},
	        {B_SET_PROPERTY, B_INDEX_SPECIFIER, "message", 0, 3},
	        {B_DELETE_PROPERTY, B_INDEX_SPECIFIER, "message", 0, -1},
	        {B_GET_PROPERTY, B_NAME_SPECIFIER, "message", 0, -1},
	        {B_DELETE_PROPERTY, B_INDEX_SPECIFIER, "message", 1, 0}, // outer specifier
	        {B_GET_PROPERTY, B_INDEX_SPECIFIER, "Message", 0, -1},   // names are exact
	        {'wxyz', B_RANGE_SPECIFIER, "any", 0, 4},                // empty lists match all
	};
	// With index 1 the command is not compared: the delete request finds entry 0, a get entry,
	// because name and index form agree. The same request at index 0 gives -1.
	for (const Case& c : cases) {
		BMessage request(c.command);
		uint32 extra = 0;
		EXPECT_EQ(info.FindMatch(&request, c.index, NULL, c.form, c.property, &extra), c.expected)
		        << c.property << " " << c.command;
		// Entry 4 is the one row with nonzero extra data, so a 7 here shows the value came from
		// the matched row.
		if (c.expected == 4) {
			EXPECT_EQ(extra, 7u);
		}
	}
}

TEST(PropertyInfo, FlattensAndUnflattens)
{
	BPropertyInfo info(kTable, kValues);
	std::string bytes(info.FlattenedSize(), '\0');
	ASSERT_EQ(info.Flatten(bytes.data(), bytes.size()), B_OK);
	// The buffer is exactly FlattenedSize() long, so one byte less must already be too small.
	EXPECT_EQ(info.Flatten(bytes.data(), bytes.size() - 1), B_BUFFER_OVERFLOW);

	BPropertyInfo copy;
	ASSERT_EQ(copy.Unflatten(B_PROPERTY_INFO_TYPE, bytes.data(), bytes.size()), B_OK);
	ASSERT_EQ(copy.CountProperties(), 5);
	ASSERT_EQ(copy.CountValues(), 1);
	for (int32 i = 0; i < 5; i++) {
		const property_info& a = kTable[i];
		const property_info& b = copy.Properties()[i];
		EXPECT_STREQ(a.name, b.name);
		// Entry 4 has no usage text, and that must come back as NULL rather than as an empty
		// string.
		EXPECT_EQ(a.usage == NULL, b.usage == NULL);
		if (a.usage) {
			EXPECT_STREQ(a.usage, b.usage);
		}
		// Whole arrays are compared, so the unused slots behind the listed values must match as
		// well.
		EXPECT_EQ(memcmp(a.commands, b.commands, sizeof(a.commands)), 0);
		EXPECT_EQ(memcmp(a.specifiers, b.specifiers, sizeof(a.specifiers)), 0);
		EXPECT_EQ(memcmp(a.types, b.types, sizeof(a.types)), 0);
		EXPECT_EQ(a.extra_data, b.extra_data);
	}
	EXPECT_STREQ(copy.Properties()[4].ctypes[0].pairs[1].name, "size");
	EXPECT_STREQ(copy.Values()[0].usage, "quickly");

	// It travels in a message, as in a suites reply.
	BMessage reply;
	ASSERT_EQ(reply.AddFlat("messages", &info), B_OK);
	BPropertyInfo fromMessage;
	ASSERT_EQ(reply.FindFlat("messages", &fromMessage), B_OK);
	EXPECT_EQ(fromMessage.CountProperties(), 5);
}

TEST(PropertyInfo, BadInputIsRefused)
{
	BPropertyInfo info(kTable, kValues);
	std::string bytes(info.FlattenedSize(), '\0');
	ASSERT_EQ(info.Flatten(bytes.data(), bytes.size()), B_OK);
	// Filled beforehand, so that a failed read which emptied it would show in the count.
	BPropertyInfo target(kTable);
	// Tries each proper prefix, from no bytes up to one byte short of the full form.
	for (size_t length = 0; length < bytes.size(); length++) {
		EXPECT_LT(target.Unflatten(B_PROPERTY_INFO_TYPE, bytes.data(), length), 0) << length;
		EXPECT_EQ(target.CountProperties(), 5); // unchanged on failure
	}
	std::string huge = bytes;
	uint32 count = 0x7fffffff;
	// Overwrites bytes 4 to 7 with a count far larger than the data could hold. The length stays
	// right, so the count itself has to be checked.
	memcpy(huge.data() + 4, &count, 4);
	EXPECT_EQ(target.Unflatten(B_PROPERTY_INFO_TYPE, huge.data(), huge.size()), B_BAD_DATA);
	EXPECT_EQ(target.Unflatten(B_RAW_TYPE, bytes.data(), bytes.size()), B_BAD_TYPE);
}
