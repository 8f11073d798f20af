// X11WindowRecord's account of uploads without a server: an expose is over
// when an upload that X processed after it painted all of the exposed
// rectangle.
#include <gtest/gtest.h>

#include "X11Connection.h"

namespace kit {
namespace {

struct RepaintCase {
	const char* name;
	X11WindowRecord::Painted upload;
	uint32 exposeSequence;
	int32 x, y, width, height;
	bool repainted;
};

class X11RepaintTest : public testing::TestWithParam<RepaintCase> {};

TEST_P(X11RepaintTest, ExposeIsOverOnlyWhenALaterUploadCoversIt)
{
	const RepaintCase& c = GetParam();
	X11WindowRecord record;
	record.NotePainted(c.upload);
	EXPECT_EQ(record.RepaintedSince(c.exposeSequence, c.x, c.y, c.width, c.height), c.repainted);
}

INSTANTIATE_TEST_SUITE_P(
        Cases, X11RepaintTest,
        testing::Values(
                // The window mapped (request 10) and its first frame put (11).
                RepaintCase{"LaterUploadCoversIt", {11, 0, 0, 301, 72}, 10, 0, 0, 301, 72, true},
                RepaintCase{"UploadBeforeTheLoss", {9, 0, 0, 301, 72}, 10, 0, 0, 301, 72, false},
                RepaintCase{
                        "UploadOfTheSameRequest", {10, 0, 0, 301, 72}, 10, 0, 0, 301, 72, false},
                RepaintCase{"UploadCoversPart", {11, 0, 0, 301, 40}, 10, 0, 0, 301, 72, false},
                RepaintCase{"UploadBeside", {11, 0, 72, 301, 40}, 10, 0, 0, 301, 72, false},
                RepaintCase{"UploadCoversMore", {11, 0, 0, 301, 500}, 10, 0, 50, 301, 49, true},
                // Request numbers wrap around after 2^32.
                RepaintCase{"AfterTheWrap", {3, 0, 0, 10, 10}, 0xfffffff0u, 0, 0, 10, 10, true},
                RepaintCase{"BeforeTheWrap", {0xfffffff0u, 0, 0, 10, 10}, 3, 0, 0, 10, 10, false}),
        [](const testing::TestParamInfo<RepaintCase>& info) { return info.param.name; });

TEST(X11RepaintRecordTest, KeepsTheLatestUploadsOnly)
{
	X11WindowRecord record;
	// An upload of the whole window, then more small ones than are kept.
	record.NotePainted({100, 0, 0, 300, 300});
	for (uint32 i = 0; i < X11WindowRecord::kPaintedKept; i++)
		record.NotePainted({101 + i, 0, 0, 1, 1});
	EXPECT_FALSE(record.RepaintedSince(99, 10, 10, 20, 20));
	EXPECT_TRUE(record.RepaintedSince(99, 0, 0, 1, 1));
	// Nothing painted: nothing is over.
	EXPECT_FALSE(X11WindowRecord().RepaintedSince(0xffffffffu, 0, 0, 1, 1));
}

} // namespace
} // namespace kit
