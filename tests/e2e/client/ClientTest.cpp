// The command-line client as a person uses it: a Bellwether server runs,
// the program is started again with arguments (from a shell's directory),
// hands them to the server and ends; `hey` then reads through scripting
// what the server made of them. The sounds the server played tell the
// notice types apart.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <Node.h>

#include "Bellwether.h"
#include "ServerProcess.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

const char* const kUsage =
	"Bellwether [--type <type>] [--app \"App Name\"] [--title \"Message Title\"] [--messageID "
	"\"Msg ID\"] [--progress <float>] [--timeout <secs>] [--icon [overlay:][attr:]<icon file>] "
	"\"Message text\"\n"
	"\t<type>: information|important|error|progress\n"
	"\t<icon file>: path to a bitmap file\n"
	"\tattr:<icon file>: path to a file with BEOS:*:STD_ICON attributes\n";

std::string Root()
{
	return kit::test::PrivateRoot();
}

class Client : public testing::Test {
protected:
	void SetUp() override
	{
		fSounds = Root() + "/sounds.log";
		fTyped = Root() + "/typed-here";
		fs::create_directories(fTyped);
		fServer = std::make_unique<bwtest::Process>(
			bwtest::ServerProgram(), std::vector<std::string>{},
			std::map<std::string, std::string>{{"KIT_SOUND_LOG", fSounds}});
		ASSERT_TRUE(bwtest::WaitForServer()) << fServer->Errors();
	}

	void TearDown() override { fServer.reset(); }

	// Starts the program again, in the directory `fTyped`, as a shell would.
	// Its standard output and error go to `out` and `err` when given.
	int SecondStart(const std::vector<std::string>& args, std::string* out = nullptr,
	                std::string* err = nullptr)
	{
		char previous[4096];
		EXPECT_NE(getcwd(previous, sizeof(previous)), nullptr);
		EXPECT_EQ(chdir(fTyped.c_str()), 0);
		bwtest::Process start(bwtest::ServerProgram(), args);
		int status = start.Wait();
		EXPECT_EQ(chdir(previous), 0);
		if (out)
			*out = start.Output();
		if (err)
			*err = start.Errors();
		return status;
	}

	// Runs hey and returns what it printed. hey exits 1 for a request the
	// server rejects.
	std::string Hey(const std::vector<std::string>& args, int expectedStatus = 0)
	{
		std::vector<std::string> all{Bellwether::kSignature};
		all.insert(all.end(), args.begin(), args.end());
		bwtest::Process hey(HEY_PROGRAM, all);
		EXPECT_EQ(hey.Wait(), expectedStatus) << hey.Errors();
		return hey.Output();
	}

	// The "result" of a reply as hey prints it, or "(none)".
	static std::string Result(const std::string& output)
	{
		std::smatch match;
		static const std::regex text("result[^\\n]*?\"((?:[^\"\\\\]|\\\\.)*)\"");
		static const std::regex number("result[^\\n]*?\\((-?[0-9]+)\\)");
		if (std::regex_search(output, match, text))
			return Unescape(match[1]);
		if (std::regex_search(output, match, number))
			return match[1];
		return "(none)";
	}

	static std::string Unescape(const std::string& text)
	{
		std::string out;
		for (size_t i = 0; i < text.size(); i++) {
			if (text[i] == '\\' && i + 1 < text.size()) {
				char next = text[++i];
				out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
			} else {
				out += text[i];
			}
		}
		return out;
	}

	int32 Count() { return std::atoi(Result(Hey({"count", "message"})).c_str()); }

	bool WaitForCount(int32 count)
	{
		return bwtest::WaitUntilTrue([&] { return Count() == count; });
	}

	std::string Get(const char* property, int32 index)
	{
		return Result(Hey({"get", property, "of", "message", std::to_string(index)}));
	}

	std::string fSounds;
	std::string fTyped;
	std::unique_ptr<bwtest::Process> fServer;
};

TEST_F(Client, SecondStartsBecomeNotices)
{
	struct Case {
		std::vector<std::string> args;
		const char* app;
		const char* title;
		const char* content;
	} cases[] = {
		{{"hello", "world"}, "Command Line", "Something Happened", "hello\nworld"},
		{{"--app", "Builder", "--title", "Done", "--frobnicate", "x"}, "Builder", "Done",
			"--frobnicate\nx"},
		{{"--title", "no text"}, "Command Line", "no text", ""},
		{{"--onClickArgv", "a", "--onClickArgv", "b", "--timeout", "0", "args"}, "Command Line",
			"Something Happened", "args"},
	};
	int32 index = 0;
	for (const Case& test : cases) {
		SCOPED_TRACE(test.args.front());
		EXPECT_EQ(SecondStart(test.args), 0);
		ASSERT_TRUE(WaitForCount(index + 1)) << fServer->Errors();
		EXPECT_EQ(Get("apptitle", index), test.app);
		EXPECT_EQ(Get("title", index), test.title);
		EXPECT_EQ(Get("content", index), test.content);
		index++;
	}
}

TEST_F(Client, TypesByNameNumberAndPrefix)
{
	// err: error; i: important (the last name it begins); "": progress;
	// 7: no sound; errors: no name, 0, information; in: information.
	for (const char* type : {"err", "i", "", "7", "errors", "in"})
		EXPECT_EQ(SecondStart({"--type", type, "typed"}), 0);
	ASSERT_TRUE(WaitForCount(6));
	std::vector<std::string> played;
	ASSERT_TRUE(bwtest::WaitUntilTrue([&] {
		played.clear();
		std::ifstream in(fSounds);
		for (std::string line; std::getline(in, line);)
			played.push_back(line);
		return played.size() >= 5;
	}));
	const char* expected[] = {"Error", "Important", "Progress", "Information", "Information"};
	ASSERT_EQ(played.size(), 5u);
	for (size_t i = 0; i < 5; i++)
		EXPECT_NE(played[i].find(std::string("Bellwether: ") + expected[i] + " Message"),
			std::string::npos)
			<< played[i];
}

TEST_F(Client, UsageAndErrorsAnswerInTheTerminalAndSendNothing)
{
	const struct {
		std::vector<std::string> args;
		int status;
		const char* error; // the line on standard error before the usage
	} failing[] = {
		{{"--help"}, 0, ""},
		{{"--type", "error", "--title", "t", "text", "--help"}, 0, ""},
		{{"text", "--title"}, 2, "Bellwether: --title needs a value\n"},
		{{"--icon", "/no/such/folder/icon.png"}, 2, "bad icon path\n"},
		{{"--onClickRef", "nowhere/file"}, 2, "bad path\n"},
	};
	for (const auto& c : failing) {
		SCOPED_TRACE(c.args.back());
		std::string out, err;
		EXPECT_EQ(SecondStart(c.args, &out, &err), c.status);
		EXPECT_EQ(out, kUsage);
		EXPECT_EQ(err, c.error);
	}
	// Without arguments nothing is handled at all.
	EXPECT_EQ(SecondStart({}), 0);
	// A word that looks like an option is text, with a word of warning.
	std::string err;
	EXPECT_EQ(SecondStart({"--tittle", "marker"}, nullptr, &err), 0);
	EXPECT_EQ(err, "Bellwether: --tittle is no option; it is shown as text\n");
	// The server handles starts in order: once this one shows, nothing
	// else reached it.
	ASSERT_TRUE(WaitForCount(1));
	EXPECT_EQ(Get("content", 0), "--tittle\nmarker");
	EXPECT_EQ(fServer->Output().find("Bellwether ["), std::string::npos) << fServer->Output();
	EXPECT_EQ(fServer->Errors().find("bad"), std::string::npos) << fServer->Errors();
}

TEST_F(Client, IconPathsResolveWhereTheCommandWasTyped)
{
	// Two files with a 16 × 16 icon attribute, one named "overlay:icon".
	std::vector<uint8> mini(16 * 16, 9);
	for (const char* name : {"icon", "overlay:icon"}) {
		std::string path = fTyped + "/" + name;
		std::ofstream(path) << "iconic\n";
		BNode(path.c_str()).WriteAttr("BEOS:M:STD_ICON", 'MICN', 0, mini.data(), mini.size());
	}
	// "attr:" then "overlay:": the path is "overlay:icon", the notice's icon.
	EXPECT_EQ(SecondStart({"--icon", "attr:overlay:icon", "first"}), 0);
	// "overlay:" then "attr:": the overlay icon; the notice has no icon.
	EXPECT_EQ(SecondStart({"--icon", "overlay:attr:icon", "second"}), 0);
	ASSERT_TRUE(WaitForCount(2));
	std::string withIcon = Hey({"get", "icon", "of", "message", "0"});
	EXPECT_NE(withIcon.find("result"), std::string::npos) << withIcon;
	std::string without = Hey({"get", "icon", "of", "message", "1"});
	EXPECT_EQ(without.find("result"), std::string::npos) << without;
}

TEST_F(Client, ScriptingWithHey)
{
	EXPECT_EQ(Count(), 0);
	for (const char* title : {"one", "two", "three"})
		EXPECT_EQ(SecondStart({"--title", title, "--timeout", "0", "text"}), 0);
	ASSERT_TRUE(WaitForCount(3));
	EXPECT_EQ(Get("title", 0), "one");
	EXPECT_EQ(Get("title", 2), "three");
	// A negative index travels as a reverse index, which the server reads
	// as a forward one: -1 is index 0, the earliest notice.
	EXPECT_EQ(Get("title", -1), "one");
	EXPECT_EQ(Get("title", -2), "two");
	// Out of range: traced by the server, rejected.
	std::string rejected = Hey({"get", "title", "of", "message", "3"}, 1);
	EXPECT_EQ(Result(rejected), "(none)") << rejected;
	EXPECT_TRUE(bwtest::WaitUntilTrue(
		[&] { return fServer->Output().find("Index out of range: 3\n") != std::string::npos; }));

	Hey({"set", "title", "of", "message", "1", "to", "renamed"});
	EXPECT_EQ(Get("title", 1), "renamed");

	Hey({"create", "message", "with", "title=made", "content=by hey", "app=hey"});
	ASSERT_TRUE(WaitForCount(4));
	EXPECT_EQ(Get("apptitle", 3), "hey");
	Hey({"create", "message", "with", "title=no app", "content=x"}, 1);
	Hey({"delete", "message", "0"}, 1);
	EXPECT_EQ(Count(), 4);
	EXPECT_TRUE(bwtest::WaitUntilTrue([&] {
		return fServer->Output().find("Specifier not supported\n") != std::string::npos;
	}));

	std::string suites = Hey({"getsuites"});
	EXPECT_NE(suites.find("suite/x-vnd.orrery.Bellwether"), std::string::npos) << suites;
}

TEST(ClientWithoutServer, HelpPrintsTheUsageAndStartsNoServer)
{
	bwtest::Process help(bwtest::ServerProgram(), {"--help"});
	// A process that became the server would still run.
	EXPECT_EQ(help.Wait(), 0);
	EXPECT_EQ(help.Output(), kUsage);
	EXPECT_EQ(help.Errors(), "");
}

}  // namespace
