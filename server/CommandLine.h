// The server's command line: the parse that turns the arguments of a start
// into one notification message, shared by the two places that read them.
// The launching process checks a command line before anything is started
// or handed over (CheckCommandLine, called by main), so that usage and
// errors reach the terminal it was typed in; the running server parses the
// command line it is handed (InfoApp::ArgvReceived) with the same rules.
//
// Threads: any thread; nothing is shared.
#pragma once

#include <string>
#include <vector>

#include <Message.h>

enum class CommandLineOutcome {
	kNotice,       // `message` is the notice to send
	kHelp,         // "--help": the usage, nothing sent
	kMissingValue, // `option` was the last argument
	kBadIconPath,  // "--icon" names a path that cannot be referred to
	kBadPath,      // "--onClickFile" or "--onClickRef" likewise
};

struct ParsedCommandLine {
	CommandLineOutcome outcome = CommandLineOutcome::kNotice;
	BMessage message;
	// The option at fault (kMissingValue, kBadIconPath, kBadPath).
	std::string option;
	// Words that begin with "--" and name no option: they are text of the
	// notice, but a person typing one most likely meant an option.
	std::vector<std::string> unknownOptions;
};

// Parses argv[1] .. argv[argc - 1]. Relative paths are taken from
// `directory` (the directory the command was typed in) when it is given.
ParsedCommandLine ParseCommandLine(int32 argc, const char* const* argv,
                                   const std::string& directory);

// The usage text, to standard output.
void PrintUsage();

// The launching process's check, before the application is made: with
// "--help" prints the usage and returns 0, with an error prints it (on
// standard error, then the usage) and returns 2; nothing is started or
// handed over then. For a valid command line (or none) it warns on
// standard error about words that look like unknown options and returns
// -1: the start goes on as usual.
int CheckCommandLine(int argc, char** argv);
