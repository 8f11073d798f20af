// X11WindowRecord's account of uploads without a server: an expose is over
// when the uploads that X processed after it painted all of the exposed
// rectangle between them.
#include <gtest/gtest.h>

#include <vector>

#include "X11Connection.h"

namespace kit {
namespace {

struct RepaintCase {
	const char* name;
	std::vector<X11WindowRecord::Painted> uploads;
	uint32 exposeSequence;
	int32 x, y, width, height;
	bool repainted;
};

class X11RepaintTest : public testing::TestWithParam<RepaintCase> {};

TEST_P(X11RepaintTest, ExposeIsOverOnlyWhenLaterUploadsCoverIt)
{
	const RepaintCase& c = GetParam();
	X11WindowRecord record;
	for (const X11WindowRecord::Painted& upload : c.uploads)
		record.NotePainted(upload);
	EXPECT_EQ(record.RepaintedSince(c.exposeSequence, c.x, c.y, c.width, c.height), c.repainted);
}

INSTANTIATE_TEST_SUITE_P(
        Cases, X11RepaintTest,
        testing::Values(
                // The window mapped (request 10) and its first frame put (11).
                RepaintCase{"LaterUploadCoversIt", {{11, 0, 0, 301, 72}}, 10, 0, 0, 301, 72, true},
                RepaintCase{"UploadBeforeTheLoss", {{9, 0, 0, 301, 72}}, 10, 0, 0, 301, 72, false},
                RepaintCase{
                        "UploadOfTheSameRequest", {{10, 0, 0, 301, 72}}, 10, 0, 0, 301, 72, false},
                RepaintCase{"UploadCoversPart", {{11, 0, 0, 301, 40}}, 10, 0, 0, 301, 72, false},
                RepaintCase{"UploadBeside", {{11, 0, 72, 301, 40}}, 10, 0, 0, 301, 72, false},
                RepaintCase{"UploadCoversMore", {{11, 0, 0, 301, 500}}, 10, 0, 50, 301, 49, true},
                // A window grown at its bottom (request 10) is exposed in one
                // rectangle, which the pass after the resize paints in pieces:
                // the panel moved into it, the frame's edges beside it, the
                // frame's last rows below.
                RepaintCase{"PiecesCoverItTogether",
                            {{11, 2, 98, 297, 47},
                             {12, 0, 95, 2, 52},
                             {13, 299, 95, 2, 52},
                             {14, 0, 145, 301, 2}},
                            10,
                            0,
                            98,
                            301,
                            49,
                            true},
                RepaintCase{"OverlappingPiecesCoverIt",
                            {{11, 0, 98, 200, 49}, {12, 150, 90, 151, 60}},
                            10,
                            0,
                            98,
                            301,
                            49,
                            true},
                RepaintCase{"PiecesLeaveAColumn",
                            {{11, 2, 98, 297, 47}, {12, 0, 95, 2, 52}, {14, 0, 145, 301, 2}},
                            10,
                            0,
                            98,
                            301,
                            49,
                            false},
                RepaintCase{"PiecesAroundAHole",
                            {{11, 0, 98, 301, 10},
                             {12, 0, 108, 100, 20},
                             {13, 101, 108, 200, 20},
                             {14, 0, 128, 301, 19}},
                            10,
                            0,
                            98,
                            301,
                            49,
                            false},
                RepaintCase{"OnePieceBeforeTheLoss",
                            {{9, 2, 98, 297, 47},
                             {12, 0, 95, 2, 52},
                             {13, 299, 95, 2, 52},
                             {14, 0, 145, 301, 2}},
                            10,
                            0,
                            98,
                            301,
                            49,
                            false},
                // Request numbers wrap around after 2^32.
                RepaintCase{"AfterTheWrap", {{3, 0, 0, 10, 10}}, 0xfffffff0u, 0, 0, 10, 10, true},
                RepaintCase{
                        "BeforeTheWrap", {{0xfffffff0u, 0, 0, 10, 10}}, 3, 0, 0, 10, 10, false}),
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
