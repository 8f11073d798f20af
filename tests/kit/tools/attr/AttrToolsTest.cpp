/*
 * Runs addattr, catattr, listattr and rmattr as child processes and checks their exit codes, their
 * output and what they do to files. RunTool starts a tool and gathers its result, and the
 * AttrTools fixture gives each test a new directory with one empty file. Values are checked from
 * both sides: written by a tool and read through BNode, or written through BNode and shown by a
 * tool. The error table reuses the same fixture. The private root must lie on a file system with
 * user extended attributes, or the writes fail.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "File.h"
#include "Node.h"
#include "TestEnvironment.h"
#include "TypeConstants.h"

extern char** environ;

namespace {

// What one run left behind. exit stays -1 when the tool could not be started, and is also -1 when
// it did not end by a normal exit.
struct Result {
	int exit = -1;
	std::string out;
	std::string err;
};

using kit::test::ReadFile;

// Runs one of the tools with its output in files (no pipe to fill up).
Result RunTool(const std::vector<std::string>& arguments)
{
	// The first argument serves both as the file name below ATTR_TOOLS_DIR and as argv[0], so the
	// list must not be empty.
	std::string program = std::string(ATTR_TOOLS_DIR) + "/" + arguments[0];
	std::string out = kit::test::PrivateRoot() + "/out";
	std::string err = kit::test::PrivateRoot() + "/err";
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	// The two file names are the same for every run in this process, so O_TRUNC is needed: without
	// it a short output would keep the tail of a longer earlier one. For the same reason two runs
	// must not overlap.
	posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
	// These pointers borrow the strings in arguments, which outlive the spawn. The closing null
	// marks the end of the list for posix_spawn.
	std::vector<char*> argv;
	for (const std::string& argument : arguments)
		argv.push_back(const_cast<char*>(argument.c_str()));
	argv.push_back(nullptr);
	pid_t pid;
	Result result;
	if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
		int status = 0;
		// The output files are read only after the tool has ended, so they are complete by then.
		waitpid(pid, &status, 0);
		result.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}
	posix_spawn_file_actions_destroy(&actions);
	result.out = ReadFile(out);
	result.err = ReadFile(err);
	return result;
}

class AttrTools : public testing::Test {
protected:
	void SetUp() override
	{
		// A new directory per test: several tests may run in one process.
		std::string pattern = kit::test::PrivateRoot() + "/t-XXXXXX";
		// mkdtemp writes the final name over the X's in place, so pattern itself holds the new
		// path afterwards.
		ASSERT_NE(mkdtemp(pattern.data()), nullptr);
		fDirectory = pattern;
		fFile = fDirectory + "/settings";
		BFile file(fFile.c_str(), B_READ_WRITE | B_CREATE_FILE);
		ASSERT_EQ(file.InitCheck(), B_OK);
	}

	std::string fDirectory;
	std::string fFile;
};

TEST_F(AttrTools, AddattrWritesTypedValuesThatTheKitReads)
{
	ASSERT_EQ(RunTool({"addattr", "-t", "float", "windowWidth", "400", fFile}).exit, 0);
	ASSERT_EQ(RunTool({"addattr", "-t", "int16", "iconSize", "32", fFile}).exit, 0);
	ASSERT_EQ(RunTool({"addattr", "note", "a text", fFile}).exit, 0);
	ASSERT_EQ(RunTool({"addattr", "-t", "raw", "empty", "", fFile}).exit, 0);

	BNode node(fFile.c_str());
	attr_info info;
	ASSERT_EQ(node.GetAttrInfo("windowWidth", &info), B_OK);
	EXPECT_EQ(info.type, B_FLOAT_TYPE);
	float width = 0;
	EXPECT_EQ(node.ReadAttr("windowWidth", B_FLOAT_TYPE, 0, &width, 4), 4);
	EXPECT_EQ(width, 400.0f);
	int16 icon = 0;
	EXPECT_EQ(node.ReadAttr("iconSize", B_INT16_TYPE, 0, &icon, 2), 2);
	EXPECT_EQ(icon, 32);
	ASSERT_EQ(node.GetAttrInfo("note", &info), B_OK);
	EXPECT_EQ(info.type, B_STRING_TYPE);
	// "a text" has 6 characters; the seventh byte is the null that ends a stored string.
	EXPECT_EQ(info.size, 7);
	// An empty raw value still makes an attribute, one of size 0.
	ASSERT_EQ(node.GetAttrInfo("empty", &info), B_OK);
	EXPECT_EQ(info.size, 0);
}

TEST_F(AttrTools, CatattrAndListattrShowValuesInTheirType)
{
	BNode node(fFile.c_str());
	float width = 300.0f;
	int32 time = 10;
	node.WriteAttr("windowWidth", B_FLOAT_TYPE, 0, &width, 4);
	node.WriteAttr("displayTime", B_INT32_TYPE, 0, &time, 4);

	Result cat = RunTool({"catattr", "windowWidth", fFile});
	EXPECT_EQ(cat.exit, 0);
	EXPECT_EQ(cat.out, fFile + " : float : 300.0\n");
	Result raw = RunTool({"catattr", "-r", "displayTime", fFile});
	// With -r the stored bytes come out with nothing added: the int32 10 is 0a 00 00 00 on a
	// little-endian machine. The length 4 is given because the expected text contains null bytes.
	EXPECT_EQ(raw.out, std::string("\x0a\0\0\0", 4));

	Result list = RunTool({"listattr", fFile});
	EXPECT_EQ(list.exit, 0);
	// Each line is searched for by itself, which leaves the order of the attributes open.
	EXPECT_NE(list.out.find("float         4  windowWidth\n"), std::string::npos) << list.out;
	EXPECT_NE(list.out.find("int32         4  displayTime\n"), std::string::npos) << list.out;

	ASSERT_EQ(RunTool({"rmattr", "displayTime", fFile}).exit, 0);
	EXPECT_EQ(RunTool({"listattr", fFile}).out.find("displayTime"), std::string::npos);
}

// One wrong command line and what it must give. In the table, exit code 1 goes with a bad value,
// attribute or file, and 2 with wrong usage or an unknown type name.
struct ErrorCase {
	std::vector<std::string> arguments; // "FILE" stands for the fixture's file
	int exit;
	const char* message; // expected in standard error
};

void PrintTo(const ErrorCase& c, std::ostream* os)
{
	for (const std::string& argument : c.arguments)
		*os << argument << " ";
}

// Adds a table parameter to the existing fixture, so each row runs with its own directory and
// file.
class AttrToolErrors : public AttrTools, public testing::WithParamInterface<ErrorCase> {};

TEST_P(AttrToolErrors, AreClearAndExitNonZero)
{
	// The table is built before any fixture exists, so the real paths can only be put in here, in
	// a copy of the row's arguments.
	std::vector<std::string> arguments = GetParam().arguments;
	for (std::string& argument : arguments) {
		if (argument == "FILE")
			argument = fFile;
		else if (argument == "MISSING")
			argument = fDirectory + "/missing";
	}
	Result result = RunTool(arguments);
	EXPECT_EQ(result.exit, GetParam().exit);
	EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
	EXPECT_EQ(result.out, "");
}

// The row with /proc/self/comm names a file that does exist, but on a file system without user
// attributes, so its message differs from that for a missing file.
INSTANTIATE_TEST_SUITE_P(
        Cases, AttrToolErrors,
        testing::Values(
                ErrorCase{{"addattr", "-t", "int32", "x", "ten", "FILE"},
                          1,
                          "\"ten\" is not a whole number that fits int32"},
                ErrorCase{{"addattr", "-t", "int8", "x", "300", "FILE"}, 1, "fits int8"},
                ErrorCase{{"addattr", "-t", "float", "x", "wide", "FILE"}, 1, "is not a float"},
                ErrorCase{{"addattr", "-t", "raw", "x", "abc", "FILE"}, 1, "hex data"},
                ErrorCase{{"addattr", "-t", "colour", "x", "1", "FILE"},
                          2,
                          "unknown type \"colour\""},
                ErrorCase{{"addattr", "x", "1", "MISSING"}, 1, "no such file or directory"},
                ErrorCase{{"addattr", "x", "1"}, 2, "usage: addattr"},
                ErrorCase{{"catattr", "nothing", "FILE"}, 1, "no attribute \"nothing\""},
                ErrorCase{{"catattr", "x", "MISSING"}, 1, "no such file or directory"},
                ErrorCase{{"catattr", "x"}, 2, "usage: catattr"},
                ErrorCase{{"listattr", "MISSING"}, 1, "no such file or directory"},
                ErrorCase{{"listattr"}, 2, "usage: listattr"},
                ErrorCase{{"addattr", "x", "1", "/proc/self/comm"},
                          1,
                          "/proc/self/comm: file system does not support user extended attributes"},
                ErrorCase{{"rmattr", "nothing", "FILE"}, 1, "no attribute \"nothing\""},
                ErrorCase{{"rmattr", "x", "MISSING"}, 1, "no such file or directory"},
                ErrorCase{{"rmattr", "-q", "x", "FILE"}, 2, "usage: rmattr"}));

TEST_F(AttrTools, OneBadFileDoesNotStopTheOthers)
{
	std::string second = fDirectory + "/second";
	BFile file(second.c_str(), B_READ_WRITE | B_CREATE_FILE);
	// The missing file stands between two good ones: the exit code must report it, yet the file
	// after it must still get its value.
	Result result =
	        RunTool({"addattr", "-t", "int32", "n", "5", fFile, fDirectory + "/missing", second});
	EXPECT_EQ(result.exit, 1);
	int32 value = 0;
	EXPECT_EQ(BNode(second.c_str()).ReadAttr("n", B_INT32_TYPE, 0, &value, 4), 4);
	EXPECT_EQ(value, 5);
	// Given several files, catattr prints one line for each, in the order of the arguments.
	EXPECT_EQ(RunTool({"catattr", "n", fFile, second}).out,
	          fFile + " : int32 : 5\n" + second + " : int32 : 5\n");
}

} // namespace
