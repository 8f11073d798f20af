/*
 * Checks BString's editing, bounds and number formatting, and BList's order and bounds.
 */
#include <gtest/gtest.h>

#include "List.h"
#include "String.h"

TEST(StringTest, ReplaceAllExpandsTabs)
{
	BString text("x\ty\t");
	text.ReplaceAll("\t", "    ");
	EXPECT_STREQ(text.String(), "x    y    ");
}

TEST(StringTest, NullAndBoundsAreSafe)
{
	BString text(nullptr);
	EXPECT_EQ(text.Length(), 0);
	// Each call gets a null or an out-of-range position; the string must stay empty, so even
	// inserting "x" at 5 adds nothing.
	text.Append(nullptr).Prepend(nullptr).Insert("x", 5).Remove(3, 2).Truncate(-1);
	EXPECT_STREQ(text.String(), "");
	EXPECT_EQ(text.ByteAt(10), 0);
	BString part;
	BString("hello").CopyInto(part, 1, 3);
	EXPECT_STREQ(part.String(), "ell");
	EXPECT_EQ(BString("abc").FindFirst("z"), B_ERROR);
}

TEST(StringTest, AppendsValuesAsText)
{
	BString text;
	// Floats and doubles get two decimals: 0.005 becomes 0.01 and 66.666f becomes 66.67.
	text << "pitch " << 100.0f << "% " << int32(-7) << ' ' << uint32(7) << ' '
	     << int64(1) * 5'000'000'000 << ' ' << 0.005 << ' ' << 66.666f;
	EXPECT_STREQ(text.String(), "pitch 100.00% -7 7 5000000000 0.01 66.67");
}

TEST(ListTest, KeepsOrderAndBounds)
{
	int a, b, c;
	BList list;
	list.AddItem(&a);
	list.AddItem(&c);
	list.AddItem(&b, 1);
	EXPECT_EQ(list.ItemAt(1), &b);
	EXPECT_EQ(list.ItemAt(3), nullptr);
	EXPECT_FALSE(list.AddItem(&a, 9));
	EXPECT_EQ(list.RemoveItem(0), &a);
	// With &a gone, &c has moved from index 2 to 1.
	EXPECT_EQ(list.IndexOf(&c), 1);
}
