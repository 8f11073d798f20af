// Field codes of desktop entries' Exec lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "roster/ExecLine.h"

using kit::roster::ExecContext;
using kit::roster::ExpandExec;

namespace {

using Commands = std::vector<std::vector<std::string>>;

// One row of the table. Each inner vector of expected is the argument list of one program start,
// so a line that starts the program once per file expects as many inner vectors as there are
// files.
struct ExecCase {
	const char* name;
	const char* exec;
	std::vector<std::string> files;
	Commands expected;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ExecCase. A failing row then shows its Exec line instead of the raw bytes of the struct.
void PrintTo(const ExecCase& c, std::ostream* out)
{
	*out << c.exec;
}

class ExecFieldCodes : public testing::TestWithParam<ExecCase> {};

TEST_P(ExecFieldCodes, Expand)
{
	// Filled by position: %i expands to the two arguments "--icon" and "viewer-icon", %c to
	// "Viewer" and %k to the path of the desktop file.
	ExecContext context{"viewer-icon", "Viewer", "/apps/viewer.desktop"};
	Commands commands;
	ASSERT_EQ(ExpandExec(GetParam().exec, GetParam().files, context, &commands), B_OK);
	EXPECT_EQ(commands, GetParam().expected);
}

// "/a b" stays one argument under %F, while %U turns it into a URI with the space as %20. %d and
// %m leave no argument behind, not even an empty one.
INSTANTIATE_TEST_SUITE_P(
        Exec, ExecFieldCodes,
        testing::Values(
                ExecCase{"NoCodeTakesNoFiles", "viewer --new", {"/a"}, {{"viewer", "--new"}}},
                ExecCase{"AllFiles", "viewer %F", {"/a b", "/c"}, {{"viewer", "/a b", "/c"}}},
                ExecCase{"OneFileEachStartsOncePerFile",
                         "viewer --open %f",
                         {"/a", "/c"},
                         {{"viewer", "--open", "/a"}, {"viewer", "--open", "/c"}}},
                ExecCase{"NoFileDropsTheWord", "viewer %f", {}, {{"viewer"}}},
                ExecCase{"Uris", "viewer %U", {"/a b"}, {{"viewer", "file:///a%20b"}}},
                ExecCase{"IconNameLocation",
                         "viewer %i --title=%c %k",
                         {},
                         {{"viewer", "--icon", "viewer-icon", "--title=Viewer",
                           "/apps/viewer.desktop"}}},
                ExecCase{"QuotingAndPercent",
                         "\"/opt/my viewer/bin\" '100%%' %d %m",
                         {},
                         {{"/opt/my viewer/bin", "100%"}}},
                ExecCase{"FileInsideAWord", "viewer --file=%f", {"/a"}, {{"viewer", "--file=/a"}}}),
        [](const testing::TestParamInfo<ExecCase>& info) { return info.param.name; });

TEST(ExecLine, RefusesLinesThatDoNotSplit)
{
	Commands commands;
	EXPECT_EQ(ExpandExec("viewer \"unclosed", {}, {}, &commands), B_BAD_VALUE);
	EXPECT_EQ(ExpandExec("", {}, {}, &commands), B_BAD_VALUE);
	// Without a file the word %f is dropped, which leaves no word to name a program.
	EXPECT_EQ(ExpandExec("%f", {}, {}, &commands), B_BAD_VALUE);
}

} // namespace
