/*
 * Checks how attribute values turn from text into bytes and back, without touching any file.
 * TypeByName finds the type, ParseValue makes its bytes or an error, and FormatValue shows the
 * bytes again; each table row goes through that chain. The last test covers the end of strings,
 * sizes that do not suit their type, and the labels of type codes.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "AttrValue.h"
#include "TypeConstants.h"

using namespace kit::tools;

namespace {

// The shown form may differ from the text given: "0x7fff" as int16 shows as "32767".
struct ValueCase {
	const char* type;
	const char* text;
	const char* shown; // NULL: the text does not parse
};

void PrintTo(const ValueCase& c, std::ostream* os)
{
	*os << c.type << " " << c.text;
}

class ValueRoundTrip : public testing::TestWithParam<ValueCase> {};

TEST_P(ValueRoundTrip, ParsesAndShowsInItsType)
{
	const ValueCase& c = GetParam();
	const AttrType* type = TypeByName(c.type);
	ASSERT_NE(type, nullptr);
	std::string error;
	auto bytes = ParseValue(*type, c.text, &error);
	if (!c.shown) {
		EXPECT_FALSE(bytes.has_value());
		// The error must quote the refused text, so that the user can see which value was wrong.
		EXPECT_NE(error.find(c.text), std::string::npos) << error;
		return;
	}
	ASSERT_TRUE(bytes.has_value()) << error;
	// Only a type with a non-zero size fixes the byte count. Strings cannot have one, since
	// "hello" and "" take different numbers of bytes.
	if (type->size) {
		EXPECT_EQ(bytes->size(), type->size);
	}
	EXPECT_EQ(FormatValue(type->code, *bytes), c.shown);
}

// Integers are tried at and beyond their limits: int8 takes -128 but not 128. The whole text must
// parse, so "10x" and " 1" fail. Raw takes a 0x prefix and spaces, but needs two digits for each
// byte, so "abc" fails.
INSTANTIATE_TEST_SUITE_P(
        Cases, ValueRoundTrip,
        testing::Values(ValueCase{"string", "hello", "hello"}, ValueCase{"string", "", ""},
                        ValueCase{"int8", "-128", "-128"}, ValueCase{"int8", "128", nullptr},
                        ValueCase{"uint8", "255", "255"}, ValueCase{"uint8", "-1", nullptr},
                        ValueCase{"int16", "16", "16"}, ValueCase{"int16", "0x7fff", "32767"},
                        ValueCase{"int16", "40000", nullptr}, ValueCase{"int32", "10", "10"},
                        ValueCase{"int32", "-2147483648", "-2147483648"},
                        ValueCase{"int32", "ten", nullptr}, ValueCase{"int32", "10x", nullptr},
                        ValueCase{"int32", "", nullptr}, ValueCase{"int32", " 1", nullptr},
                        ValueCase{"int64", "-9223372036854775808", "-9223372036854775808"},
                        ValueCase{"int64", "9223372036854775808", nullptr},
                        ValueCase{"uint64", "18446744073709551615", "18446744073709551615"},
                        ValueCase{"float", "300", "300.0"}, ValueCase{"float", "400.5", "400.5"},
                        ValueCase{"float", "0.1", "0.1"}, ValueCase{"float", "1e39", nullptr},
                        ValueCase{"float", "wide", nullptr}, ValueCase{"double", "2.5", "2.5"},
                        ValueCase{"double", "1e-7", "1e-07"}, ValueCase{"bool", "true", "true"},
                        ValueCase{"bool", "No", "false"}, ValueCase{"bool", "maybe", nullptr},
                        ValueCase{"raw", "00ff10", "00ff10"}, ValueCase{"raw", "0x00 FF", "00ff"},
                        ValueCase{"raw", "", ""}, ValueCase{"raw", "abc", nullptr},
                        ValueCase{"raw", "zz", nullptr}));

TEST(AttrValue, StringsKeepTheirNullByteAndOddSizesShowAsHex)
{
	std::string error;
	auto bytes = ParseValue(*TypeByName("string"), "ab", &error);
	ASSERT_TRUE(bytes.has_value());
	EXPECT_EQ(bytes->size(), 3u);
	EXPECT_EQ((*bytes)[2], 0);
	// A 2-byte value of a 4-byte type cannot be shown as that type.
	std::vector<uint8> two = {1, 0};
	// The hex digits follow the order of the stored bytes, 01 and then 00.
	EXPECT_EQ(FormatValue(B_INT32_TYPE, two), "0100");
	EXPECT_EQ(TypeLabel(B_FLOAT_TYPE), "float");
	EXPECT_EQ(TypeLabel('Zeta'), "'Zeta'");
	EXPECT_EQ(TypeLabel(0x01020304), "0x01020304");
	EXPECT_EQ(FormatValue('Zeta', two), "0100");
}

} // namespace
