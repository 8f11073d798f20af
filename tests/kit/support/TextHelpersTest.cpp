// The support kit's text helpers: Trim, and how a type code reads
// (the message dump and the attribute tools print type codes through it).
#include <gtest/gtest.h>

#include <string>

#include "Trim.h"
#include "TypeCodeText.h"

namespace {

struct TrimCase {
	const char* text;
	const char* trimmed;
};

class TrimTest : public testing::TestWithParam<TrimCase> {};

TEST_P(TrimTest, DropsWhiteSpaceAtBothEndsOnly)
{
	EXPECT_EQ(kit::Trim(GetParam().text), GetParam().trimmed);
}

INSTANTIATE_TEST_SUITE_P(Texts, TrimTest,
	testing::Values(TrimCase{"", ""}, TrimCase{" \t\r\n\v\f", ""}, TrimCase{"a", "a"},
	                TrimCase{"  key = value \r", "key = value"}, TrimCase{"\ta b\n", "a b"},
	                TrimCase{"x\xc2\xa0", "x\xc2\xa0"})); // only ASCII white space goes

struct CodeCase {
	uint32 code;
	const char* text;
};

class TypeCodeTextTest : public testing::TestWithParam<CodeCase> {};

TEST_P(TypeCodeTextTest, QuotesPrintableCodesAndGivesOthersEightHexDigits)
{
	EXPECT_EQ(kit::TypeCodeText(GetParam().code), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Codes, TypeCodeTextTest,
	testing::Values(CodeCase{'CSTR', "'CSTR'"}, CodeCase{'a b~', "'a b~'"},
	                CodeCase{5, "0x00000005"}, CodeCase{0, "0x00000000"},
	                CodeCase{0x01020304, "0x01020304"}, CodeCase{0xffffffff, "0xffffffff"},
	                CodeCase{'ABC\x7f', "0x4142437f"}));

} // namespace
