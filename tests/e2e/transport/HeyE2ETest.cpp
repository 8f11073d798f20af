// hey against a running kit application: replies, refusals and absent
// applications, each with its exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TestEnvironment.h"

using kit::test::ChildProcess;
using kit::test::TestProgram;

namespace {

const char kSignature[] = "application/x-vnd.kit-test-transport";

// status stays -1 when hey could not be started or did not end in time, so such a run matches none
// of the expected codes 0, 1 and 2.
struct HeyResult {
	int status = -1;
	std::string output;
	std::string errors;
};

// Puts the full path of the built tool in front as argv[0]; ChildProcess spawns exactly that path,
// without a search in PATH.
HeyResult Hey(std::vector<std::string> arguments)
{
	arguments.insert(arguments.begin(), kit::test::BinaryDir() + "/kit/tools/hey/hey");
	ChildProcess hey;
	HeyResult result;
	if (!hey.Start(arguments))
		return result;
	std::string line;
	// An empty prefix matches every complete line, so this drains standard output until it closes.
	// Draining before WaitExit keeps hey from blocking on a full pipe.
	while (hey.WaitForLine("", &line))
		result.output += line + "\n";
	result.status = hey.WaitExit();
	// Read after the exit, because ErrorText takes only what is already in the pipe and does not
	// wait for more.
	result.errors = hey.ErrorText();
	return result;
}

class HeyE2E : public testing::Test {
protected:
	// The application prints "ready" from ReadyToRun, so hey finds it running in every test body.
	void SetUp() override
	{
		ASSERT_TRUE(fApp.Start({TestProgram("kit_transport_app")}));
		ASSERT_TRUE(fApp.WaitForLine("ready"));
	}
	// Started afresh for each test and killed with the fixture, so a changed Greeting does not
	// carry over.
	ChildProcess fApp;
};

TEST_F(HeyE2E, SetsAndGetsAProperty)
{
	HeyResult set = Hey({kSignature, "set", "Greeting", "to", "good evening"});
	EXPECT_EQ(set.status, 0) << set.output << set.errors;
	HeyResult get = Hey({kSignature, "get", "Greeting"});
	EXPECT_EQ(get.status, 0) << get.errors;
	EXPECT_NE(get.output.find("good evening"), std::string::npos) << get.output;
}

TEST_F(HeyE2E, ExitStatusTellsHowTheRequestFared)
{
	struct Case {
		std::vector<std::string> arguments;
		int status;
		const char* shown; // in the output (0, 1) or the errors (2)
	};
	const Case cases[] = {
	        // A plain message by its code; the application is named by program.
	        {{"kit_transport_app", "ping"}, 0, "team"},
	        {{kSignature, "'echo'", "with", "count=int32:7", "and", "name=Tom"}, 0, "Tom"},
	        {{kSignature, "get", "Nonexistent"}, 1, "_MNU"},
	        {{kSignature, "set", "Greeting", "to", "int32:5"}, 1, "error"},
	        {{"application/x-vnd.kit-test-nobody", "get", "Greeting"}, 2, "not running"},
	        {{kSignature, "frobnicate"}, 2, "unknown verb"},
	};
	for (const Case& c : cases) {
		HeyResult result = Hey(c.arguments);
		// The second argument labels a failure, so every case needs at least two.
		EXPECT_EQ(result.status, c.status) << c.arguments[1] << "\n"
		                                   << result.output << result.errors;
		const std::string& text = c.status == 2 ? result.errors : result.output;
		EXPECT_NE(text.find(c.shown), std::string::npos) << c.arguments[1] << "\n" << text;
	}
}

TEST_F(HeyE2E, QuitEndsTheApplication)
{
	HeyResult quit = Hey({kSignature, "quit"});
	EXPECT_EQ(quit.status, 0) << quit.output << quit.errors;
	// Status 0 shows a normal end: death by a signal would give 128 plus its number, and a timeout
	// -1.
	EXPECT_EQ(fApp.WaitExit(), 0);
}

TEST(Hey, HelpDocumentsTheValueForms)
{
	HeyResult help = Hey({"--help"});
	EXPECT_EQ(help.status, 0);
	for (const char* form : {"int8:N", "int64:N", "float:X", "double:X", "bool:true", "ref:PATH"})
		EXPECT_NE(help.output.find(form), std::string::npos) << form;
	// What a negative index becomes, and how the notification server reads it.
	EXPECT_NE(help.output.find("-1 as reverse\n           index 0"), std::string::npos)
	        << help.output;
	EXPECT_NE(help.output.find("-1 is notice 0, the earliest shown"), std::string::npos);
}

} // namespace
