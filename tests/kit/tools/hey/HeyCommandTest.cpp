// hey's command line: verbs, specifier chains, typed values and mistakes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppDefs.h"
#include "HeyCommand.h"

using kit::hey::AddTypedValue;
using kit::hey::HeyCommand;
using kit::hey::ParseHeyCommand;

namespace {

// Puts the program name in front as word 0, so the tests list only what a user types after it.
// When the caller wants no error text, it goes to a local string, so the parser gets a valid place
// to write in either case.
status_t Parse(std::vector<const char*> words, HeyCommand* command, std::string* error = nullptr)
{
	words.insert(words.begin(), "hey");
	std::string ignored;
	return ParseHeyCommand(static_cast<int>(words.size()), words.data(), command,
	                       error ? error : &ignored);
}

// The specifiers of a request, outermost (resolved first) first, as
// "what property index|name".
std::vector<std::string> Specifiers(const BMessage& request)
{
	std::vector<std::string> out;
	BMessage specifier;
	for (int32 i = 0; request.FindMessage("specifiers", i, &specifier) == B_OK; i++) {
		std::string text =
		        std::to_string(specifier.what) + " " + specifier.GetString("property", "?");
		if (specifier.HasInt32("index"))
			text += " " + std::to_string(specifier.GetInt32("index", 0));
		if (specifier.HasString("name"))
			text += " " + std::string(specifier.GetString("name", ""));
		// The message stores the innermost specifier first. Putting each new text at the front
		// turns that round: title, message 2, Window becomes Window, message 2, title.
		out.insert(out.begin(), text);
	}
	return out;
}

TEST(HeyCommand, VerbsBecomeScriptingCommands)
{
	// "SET" shows that the case of a verb does not matter. The last two rows show that a
	// four-character word, bare or in single quotes, can be the message code itself; "frobnicate"
	// below is neither a verb nor such a code.
	const std::pair<const char*, uint32> verbs[] = {{"get", B_GET_PROPERTY},
	                                                {"SET", B_SET_PROPERTY},
	                                                {"count", B_COUNT_PROPERTIES},
	                                                {"create", B_CREATE_PROPERTY},
	                                                {"delete", B_DELETE_PROPERTY},
	                                                {"getsuites", B_GET_SUPPORTED_SUITES},
	                                                {"quit", B_QUIT_REQUESTED},
	                                                {"bwAM", 'bwAM'},
	                                                {"'bwGS'", 'bwGS'}};
	for (const auto& [word, what] : verbs) {
		HeyCommand command;
		ASSERT_EQ(Parse({"Bellwether", word}, &command), B_OK) << word;
		EXPECT_EQ(command.request.what, what) << word;
		EXPECT_EQ(command.target, "Bellwether");
	}
	HeyCommand command;
	std::string error;
	EXPECT_EQ(Parse({"Bellwether", "frobnicate"}, &command, &error), B_BAD_VALUE);
	EXPECT_NE(error.find("unknown verb"), std::string::npos);
}

TEST(HeyCommand, SpecifierChainsAreStoredInnermostFirst)
{
	HeyCommand command;
	// Each specifier takes its form from the word after the property. 2 is an index, -1 becomes a
	// reverse index of 0, and main is a name. The quotes around 3 make it a name too, not an
	// index. title has nothing after it and is direct.
	ASSERT_EQ(Parse({"app", "get", "title", "of", "message", "2", "of", "Window", "-1", "of",
	                 "View", "\"3\"", "of", "Looper", "main"},
	                &command),
	          B_OK);
	const std::string direct = std::to_string(B_DIRECT_SPECIFIER);
	const std::string index = std::to_string(B_INDEX_SPECIFIER);
	const std::string reverse = std::to_string(B_REVERSE_INDEX_SPECIFIER);
	const std::string name = std::to_string(B_NAME_SPECIFIER);
	EXPECT_EQ(Specifiers(command.request),
	          (std::vector<std::string>{name + " Looper main", name + " View 3",
	                                    reverse + " Window 0", index + " message 2",
	                                    direct + " title"}));
}

TEST(HeyCommand, ValuesAreTyped)
{
	HeyCommand command;
	// The value after "to" goes into the field data, and the pairs after "with" go into fields of
	// their own names; "and" between pairs may be left out. A prefix such as int16: chooses the
	// type, and text without one is a string. Quotes keep a prefix from being read, so h holds the
	// text int32:5.
	ASSERT_EQ(Parse({"app", "set", "size", "to", "int16:-7", "with", "a=int8:127", "and",
	                 "b=int32:0x10", "c=int64:-9000000000", "d=float:1.5", "e=double:-2.25",
	                 "f=bool:true", "g=plain", "h=\"int32:5\"", "i=ref:/tmp/some file"},
	                &command),
	          B_OK);
	const BMessage& r = command.request;
	int8 a;
	int16 data;
	int32 b;
	int64 c;
	float d;
	double e;
	bool f;
	entry_ref i;
	ASSERT_EQ(r.FindInt16("data", &data), B_OK);
	EXPECT_EQ(data, -7);
	ASSERT_EQ(r.FindInt8("a", &a), B_OK);
	EXPECT_EQ(a, 127);
	ASSERT_EQ(r.FindInt32("b", &b), B_OK);
	EXPECT_EQ(b, 16);
	ASSERT_EQ(r.FindInt64("c", &c), B_OK);
	// This value does not fit in 32 bits, so it shows that the full 64 bits are parsed and stored.
	EXPECT_EQ(c, -9000000000LL);
	ASSERT_EQ(r.FindFloat("d", &d), B_OK);
	EXPECT_EQ(d, 1.5f);
	ASSERT_EQ(r.FindDouble("e", &e), B_OK);
	EXPECT_EQ(e, -2.25);
	ASSERT_EQ(r.FindBool("f", &f), B_OK);
	EXPECT_TRUE(f);
	EXPECT_STREQ(r.GetString("g", ""), "plain");
	EXPECT_STREQ(r.GetString("h", ""), "int32:5");
	ASSERT_EQ(r.FindRef("i", &i), B_OK);
	// The path is split at its last slash, and the space stays part of the name.
	EXPECT_EQ(i, entry_ref("/tmp", "some file"));
}

TEST(HeyCommand, MistakesAreExplained)
{
	// In order: no target, no verb, "of" with nothing before or after it, a word left over after
	// an index, "to" without a value, a number out of range, a bad bool, letters after a number, a
	// pair without "=", one name given twice with different types, a timeout that is no number,
	// and an unknown option.
	const std::vector<std::vector<const char*>> mistakes = {
	        {},
	        {"app"},
	        {"app", "get", "of", "Window"},
	        {"app", "get", "Window", "of"},
	        {"app", "get", "Window", "0", "Title"},
	        {"app", "set", "Title", "to"},
	        {"app", "set", "x", "to", "int8:300"},
	        {"app", "set", "x", "to", "bool:maybe"},
	        {"app", "set", "x", "to", "int32:12abc"},
	        {"app", "create", "with", "noequals"},
	        {"app", "create", "with", "a=int32:1", "a=text"},
	        {"--timeout", "soon", "app", "get"},
	        {"--bogus", "app", "get"},
	};
	for (const auto& words : mistakes) {
		HeyCommand command;
		std::string error;
		// On failure the number of words helps to find the row.
		EXPECT_EQ(Parse(words, &command, &error), B_BAD_VALUE) << words.size();
		EXPECT_FALSE(error.empty());
	}
}

TEST(HeyCommand, OptionsComeBeforeTheTarget)
{
	HeyCommand command;
	ASSERT_EQ(Parse({"--timeout", "2.5", "app", "count", "Window"}, &command), B_OK);
	// The option is given in seconds and kept in microseconds, so 2.5 becomes 2,500,000.
	EXPECT_EQ(command.timeout, 2'500'000);
	// The same command is filled again, so this parse must replace the earlier timeout. Zero
	// stands for waiting without end.
	ASSERT_EQ(Parse({"-t", "0", "app", "quit"}, &command), B_OK);
	EXPECT_EQ(command.timeout, B_INFINITE_TIMEOUT);
	HeyCommand help;
	// Asking for help needs neither target nor verb, unlike the other command lines.
	ASSERT_EQ(Parse({"--help"}, &help), B_OK);
	EXPECT_TRUE(help.help);
}

} // namespace
