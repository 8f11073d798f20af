// InfoApp::ArgvReceived: every option, the message it builds (checked on the
// notice's own copy), the usage text and the path errors. The arguments
// arrive as a running server gets them from a second start: B_ARGV_RECEIVED
// with "argc", "argv" and the directory the command was typed in ("cwd").
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Bellwether.h"
#include "InfoApp.h"
#include "InfoView.h"
#include "InfoWindow.h"
#include "ServerHarness.h"
#include "TestEnvironment.h"

using namespace Bellwether;

namespace fs = std::filesystem;

namespace {

// UsageAndPathErrorsSendNothing compares the whole of standard output with this text, so it has to
// match the server's usage message to the last space, tab and newline.
const char* const kUsage =
        "Bellwether [--type <type>] [--app \"App Name\"] [--title \"Message Title\"] [--messageID "
        "\"Msg ID\"] [--progress <float>] [--timeout <secs>] [--icon [overlay:][attr:]<icon file>] "
        "\"Message text\"\n"
        "\t<type>: information|important|error|progress\n"
        "\t<icon file>: path to a bitmap file\n"
        "\tattr:<icon file>: path to a file with BEOS:*:STD_ICON attributes\n";

// Sent as "cwd" with each command line. Relative paths in the arguments are resolved against it,
// so the expected refs are built from it too.
std::string Cwd()
{
	return kit::test::PrivateRoot() + "/typed-here";
}

// When no notice appears, `details` stays an empty message and its getters return the caller's
// default. The tests therefore often pass a default that differs from the expected value.
struct Outcome {
	bool shown = false;
	BMessage details; // the notice's copy of its message
	std::string out;
	std::string err;
};

class CommandLine : public testing::Test {
protected:
	void SetUp() override
	{
		// Makes the typed-in directory along with "sub", which one test names as a ref. The folder
		// of a path has to exist or the path is refused; the file itself need not.
		fs::create_directories(Cwd() + "/sub");
		fServer = std::make_unique<bwtest::ServerHarness>();
	}
	void TearDown() override { fServer.reset(); }

	// Sends one command line and waits until the application and then the window have dealt with
	// it. Notices of earlier calls in the same test stay up, so a new one is recognised by the
	// count having grown, and its message is read from the last view.
	Outcome Run(const std::vector<std::string>& args)
	{
		BMessage argv(B_ARGV_RECEIVED);
		argv.AddString("argv", "/usr/bin/Bellwether");
		for (const std::string& arg : args)
			argv.AddString("argv", arg.c_str());
		// The program name counts as an argument: {"hello", "world"} gives 3, and an empty list
		// gives 1.
		argv.AddInt32("argc", int32(args.size() + 1));
		argv.AddString("cwd", Cwd().c_str());
		const int32 before = fServer->CountNotices();

		Outcome outcome;
		// The server writes from inside this process, so capturing starts before the message is
		// sent and ends only after the last wait; otherwise output could be missed.
		testing::internal::CaptureStdout();
		testing::internal::CaptureStderr();
		BMessenger(be_app).SendMessage(&argv);
		// The arguments make a notice that the application posts to itself
		// (behind the first ping) and then hands to the window.
		for (int i = 0; i < 2; i++) {
			// Sending with a reply blocks until the application has answered. The first answer
			// shows that the arguments were handled, the second that the notice posted meanwhile
			// was handled as well.
			BMessage ping('sync');
			BMessage ignored;
			BMessenger(be_app).SendMessage(&ping, &ignored);
		}
		// The window handles its messages in its own thread, so the notice handed to it needs a
		// wait of its own before the views are counted.
		fServer->SyncWindow();
		outcome.out = testing::internal::GetCapturedStdout();
		outcome.err = testing::internal::GetCapturedStderr();
		fServer->Locked([&] {
			InfoWindow* window = fServer->Window();
			// A notice that replaced another with the same identifier would not raise the count,
			// so calls within one test should not repeat a --messageID.
			outcome.shown = window->CountInfoViews() > before;
			if (outcome.shown)
				outcome.details = *window->InfoViewAt(window->CountInfoViews() - 1)->Details();
		});
		return outcome;
	}

	std::unique_ptr<bwtest::ServerHarness> fServer;
};

// Collects the values of a repeated field in the order they were added, stopping at the first
// index that fails. A missing field gives an empty list. GetString without an index would show
// only the first value.
std::vector<std::string> Strings(const BMessage& message, const char* name)
{
	std::vector<std::string> values;
	const char* value;
	for (int32 i = 0; message.FindString(name, i, &value) == B_OK; i++)
		values.push_back(value);
	return values;
}

TEST_F(CommandLine, TextArgumentsBecomeLines)
{
	Outcome outcome = Run({"hello", "world"});
	ASSERT_TRUE(outcome.shown);
	EXPECT_EQ(outcome.details.what, kNotificationMessage);
	int8 type = -1;
	EXPECT_EQ(outcome.details.FindInt8(kTypeField, &type), B_OK);
	EXPECT_EQ(type, 0);
	EXPECT_STREQ(outcome.details.GetString(kAppField, ""), "Command Line");
	EXPECT_STREQ(outcome.details.GetString(kTitleField, ""), "Something Happened");
	EXPECT_STREQ(outcome.details.GetString(kContentField, ""), "hello\nworld");
	EXPECT_EQ(outcome.out, "");

	// A command line without arguments sends nothing.
	EXPECT_FALSE(Run({}).shown);
	// No text at all: an empty content. Unknown "--words" are text.
	EXPECT_STREQ(Run({"--title", "t"}).details.GetString(kContentField, "x"), "");
	// A bare "--" does not end the options here; it becomes a line of the text like any other
	// word.
	EXPECT_STREQ(Run({"--frobnicate", "--", "x"}).details.GetString(kContentField, ""),
	             "--frobnicate\n--\nx");
}

TEST_F(CommandLine, TypeNamesNumbersAndPrefixes)
{
	// A value that begins a type name selects it, and the last match wins: "i" fits information
	// and important and gives 1, "" fits all four and gives 3. Anything else is read as a number,
	// so "errors" gives 0. The number is cut to 8 bits without a range check: 260 - 256 = 4.
	struct Case {
		const char* value;
		int8 type;
	} cases[] = {{"err", 2},      {"in", 0},  {"i", 1},      {"", 3},
	             {"2", 2},        {"7", 7},   {"errors", 0}, {"information", 0},
	             {"progress", 3}, {"260", 4}, {"-1", -1}};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.value);
		Outcome outcome = Run({"--type", test.value, "typed"});
		ASSERT_TRUE(outcome.shown);
		// Starts at a value that no case expects, so a failed lookup cannot pass; -1 would not do,
		// as the last case expects it.
		int8 type = 99;
		EXPECT_EQ(outcome.details.FindInt8(kTypeField, &type), B_OK);
		EXPECT_EQ(type, test.type);
	}
	// The last --type, --app and --title win.
	Outcome last = Run({"--type", "error", "--app", "A", "--type", "important", "--app", "B",
	                    "--title", "one", "--title", "two"});
	// The field holds an int8, so the int32 lookup falls back to its default 0. Had it been an
	// int32 the result would be 1, for "important".
	EXPECT_EQ(last.details.GetInt32(kTypeField, 0), 0); // not an int32 field
	int8 type = -1;
	last.details.FindInt8(kTypeField, &type);
	EXPECT_EQ(type, 1);
	EXPECT_STREQ(last.details.GetString(kAppField, ""), "B");
	EXPECT_STREQ(last.details.GetString(kTitleField, ""), "two");
}

TEST_F(CommandLine, OptionsAddTheirFields)
{
	// The temporary stream is destroyed at the end of this statement, so the file is written and
	// closed before the command line runs.
	std::ofstream(Cwd() + "/doc.txt") << "doc\n";
	Outcome outcome =
	        Run({"--messageID",   "id-1",    "--progress",    "0.25",
	             "--timeout",     "30",      "--onClickApp",  "application/x-vnd.some-app",
	             "--onClickArgv", "a",       "--onClickArgv", "b",
	             "--onClickFile", "doc.txt", "--onClickRef",  "/etc/hostname",
	             "--onClickRef",  "sub",     "--messageID",   "id-2",
	             "text"});
	ASSERT_TRUE(outcome.shown);
	const BMessage& m = outcome.details;
	// A second --messageID adds a value to the field, unlike --type, --app and --title, where the
	// last one replaces those before it.
	EXPECT_EQ(Strings(m, kMessageIDField), (std::vector<std::string>{"id-1", "id-2"}));
	EXPECT_FLOAT_EQ(m.GetFloat(kProgressField, 0), 0.25f);
	EXPECT_EQ(m.GetInt32(kTimeoutField, 0), 30);
	EXPECT_STREQ(m.GetString(kOnClickAppField, ""), "application/x-vnd.some-app");
	EXPECT_EQ(Strings(m, kOnClickArgvField), (std::vector<std::string>{"a", "b"}));
	entry_ref ref;
	ASSERT_EQ(m.FindRef(kOnClickFileField, &ref), B_OK);
	// A relative path is taken in the directory the command was typed in.
	EXPECT_EQ(ref, entry_ref(Cwd().c_str(), "doc.txt"));
	// `ref` is reused for each lookup, so each one is asserted first; a failed lookup must not
	// lead to comparing a ref left from before.
	ASSERT_EQ(m.FindRef(kOnClickRefField, 0, &ref), B_OK);
	EXPECT_EQ(ref, entry_ref("/etc", "hostname"));
	ASSERT_EQ(m.FindRef(kOnClickRefField, 1, &ref), B_OK);
	EXPECT_EQ(ref, entry_ref(Cwd().c_str(), "sub"));
	EXPECT_STREQ(m.GetString(kContentField, ""), "text");
	// Numbers that are no numbers give 0.
	Outcome zero = Run({"--progress", "lots", "--timeout", "never"});
	// The default is 1, so a result of 0 shows that the field was really added and not just left
	// out.
	EXPECT_FLOAT_EQ(zero.details.GetFloat(kProgressField, 1), 0.0f);
	EXPECT_EQ(zero.details.GetInt32(kTimeoutField, 1), 0);
}

TEST_F(CommandLine, IconPrefixesInTheirOrder)
{
	// `kind` is the number expected in `typeField`: 1 for a plain path and 0 after "attr:". `leaf`
	// is the file name left once the prefixes are taken off.
	struct Case {
		const char* value;
		const char* typeField;
		int32 kind;
		const char* refField;
		const char* leaf;
	} cases[] = {
	        {"picture.png", kIconTypeField, 1, kIconRefField, "picture.png"},
	        {"attr:file", kIconTypeField, 0, kIconRefField, "file"},
	        {"overlay:picture.png", kOverlayIconTypeField, 1, kOverlayIconRefField, "picture.png"},
	        {"overlay:attr:file", kOverlayIconTypeField, 0, kOverlayIconRefField, "file"},
	        // Only "overlay:" then "attr:": the other order keeps "overlay:" in
	        // the path.
	        {"attr:overlay:file", kIconTypeField, 0, kIconRefField, "overlay:file"},
	};
	// No test here creates these icon files. The ref is made from the path alone, as long as its
	// folder exists.
	for (const Case& test : cases) {
		SCOPED_TRACE(test.value);
		Outcome outcome = Run({"--icon", test.value});
		ASSERT_TRUE(outcome.shown);
		EXPECT_EQ(outcome.details.GetInt32(test.typeField, -1), test.kind);
		entry_ref ref;
		ASSERT_EQ(outcome.details.FindRef(test.refField, &ref), B_OK);
		EXPECT_EQ(ref, entry_ref(Cwd().c_str(), test.leaf));
		// Compares the text of the field names, not their pointers. The field for the other kind
		// of icon must stay absent, so that an overlay does not also set the main icon.
		const bool overlay = std::string(test.typeField) == kOverlayIconTypeField;
		EXPECT_FALSE(outcome.details.HasRef(overlay ? kIconRefField : kOverlayIconRefField));
	}
}

TEST_F(CommandLine, UsageAndPathErrorsSendNothing)
{
	// `err` is the complete standard error text. It is empty where the usage was asked for or an
	// option lacks its value, and one line where a path's folder does not exist. Valid arguments
	// before or after the failing one do not save the notice.
	struct Case {
		std::vector<std::string> args;
		const char* err;
	} cases[] = {
	        {{"--help"}, ""},
	        {{"--type", "error", "--title", "t", "text", "--help"}, ""},
	        {{"text", "--title"}, ""},
	        {{"--icon"}, ""},
	        {{"--onClickRef"}, ""},
	        {{"--icon", "/no/such/folder/icon.png"}, "bad icon path\n"},
	        {{"--icon", "overlay:attr:missing-folder/icon"}, "bad icon path\n"},
	        {{"--onClickFile", "/no/such/folder/file"}, "bad path\n"},
	        {{"--onClickRef", "nowhere/file", "text"}, "bad path\n"},
	};
	for (const Case& test : cases) {
		// The first and last arguments together differ for every case, which is enough to name the
		// one that failed.
		SCOPED_TRACE(test.args.front() + " " + test.args.back());
		Outcome outcome = Run(test.args);
		EXPECT_FALSE(outcome.shown);
		EXPECT_EQ(outcome.out, kUsage);
		EXPECT_EQ(outcome.err, test.err);
	}
}

} // namespace
