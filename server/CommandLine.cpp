// The server as its own command-line client: the arguments of a start
// become one notification message that the application posts to itself.
// When a server already runs, a second start hands its arguments over and
// ends; they are parsed again in the running server, and relative paths are
// resolved in the directory the command was typed in (the "cwd" that comes
// with the arguments). The launching process has checked them before.
#include <unistd.h>

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <Entry.h>
#include <Messenger.h>
#include <String.h>

#include "Bellwether.h"
#include "CommandLine.h"
#include "InfoApp.h"

using namespace Bellwether;

namespace {

// The number conversions of the command line: text that is no number gives
// 0, as with atoi/atol/atof, and values out of range stay defined.
int32 WholeNumber(const char* text)
{
	return static_cast<int32>(strtol(text, NULL, 10));
}

float RealNumber(const char* text)
{
	double value = strtod(text, NULL);
	if (value > FLT_MAX)
		return FLT_MAX * 2.0f; // infinity
	if (value < -FLT_MAX)
		return -FLT_MAX * 2.0f;
	return static_cast<float>(value);
}

// The directory the command was typed in: the sender's, when a running
// server received the arguments from a second start, else our own.
std::string CommandDirectory(BMessage* current)
{
	const char* cwd = NULL;
	if (current != NULL && current->what == B_ARGV_RECEIVED &&
	    current->FindString("cwd", &cwd) == B_OK && cwd[0] == '/')
		return cwd;
	char buffer[B_PATH_NAME_LENGTH];
	if (getcwd(buffer, sizeof(buffer)) != NULL)
		return buffer;
	return std::string();
}

status_t RefForArgument(const std::string& directory, const char* path, entry_ref* ref)
{
	if (path[0] != '/' && path[0] != '\0' && !directory.empty())
		return get_ref_for_path((directory + "/" + path).c_str(), ref);
	return get_ref_for_path(path, ref);
}

bool TakesValue(const char* option)
{
	static const char* const kOptions[] = {
	        "--type", "--app",        "--title",       "--messageID",   "--progress",   "--timeout",
	        "--icon", "--onClickApp", "--onClickFile", "--onClickArgv", "--onClickRef", NULL};
	for (int32 i = 0; kOptions[i] != NULL; i++) {
		if (strcmp(option, kOptions[i]) == 0)
			return true;
	}
	return false;
}

// The type from a name or a number: a value that begins one of the names
// stands for it, the last such name winning ("i" is "important").
int32 ParseType(const char* value)
{
	int32 type = WholeNumber(value);
	const size_t length = strlen(value);
	for (int32 i = 0; kTypeNames[i] != NULL; i++) {
		if (strncmp(kTypeNames[i], value, length) == 0)
			type = i;
	}
	return type;
}

} // namespace

ParsedCommandLine ParseCommandLine(int32 argc, const char* const* argv,
                                   const std::string& directory)
{
	ParsedCommandLine parsed;
	BMessage& message = parsed.message;
	message.what = kNotificationMessage;
	int32 type = Information;
	BString app("Command Line");
	BString title("Something Happened");
	BString content;

	auto fail = [&](CommandLineOutcome outcome, const char* option) {
		parsed.outcome = outcome;
		parsed.option = option;
		// What was added before the failure goes with the message.
		message.MakeEmpty();
		return parsed;
	};

	for (int32 i = 1; i < argc; i++) {
		const char* argument = argv[i] != NULL ? argv[i] : "";
		if (strcmp(argument, "--help") == 0)
			return fail(CommandLineOutcome::kHelp, argument);
		if (!TakesValue(argument)) {
			// Text, including words that begin with "--" but name no option.
			if (strncmp(argument, "--", 2) == 0 && argument[2] != '\0')
				parsed.unknownOptions.push_back(argument);
			if (!content.IsEmpty())
				content += "\n";
			content += argument;
			continue;
		}
		if (i + 1 >= argc || argv[i + 1] == NULL)
			return fail(CommandLineOutcome::kMissingValue, argument);
		const char* value = argv[++i];

		if (strcmp(argument, "--type") == 0) {
			type = ParseType(value);
		} else if (strcmp(argument, "--app") == 0) {
			app = value;
		} else if (strcmp(argument, "--title") == 0) {
			title = value;
		} else if (strcmp(argument, "--messageID") == 0) {
			message.AddString(kMessageIDField, value);
		} else if (strcmp(argument, "--progress") == 0) {
			message.AddFloat(kProgressField, RealNumber(value));
		} else if (strcmp(argument, "--timeout") == 0) {
			message.AddInt32(kTimeoutField, WholeNumber(value));
		} else if (strcmp(argument, "--icon") == 0) {
			// "[overlay:][attr:]<file>", the prefixes in this order only.
			bool overlay = false;
			if (strncmp(value, "overlay:", 8) == 0) {
				value += 8;
				overlay = true;
			}
			int32 kind = kIconFromImageFile;
			if (strncmp(value, "attr:", 5) == 0) {
				value += 5;
				kind = kIconFromFileManager;
			}
			message.AddInt32(overlay ? kOverlayIconTypeField : kIconTypeField, kind);
			entry_ref ref;
			if (RefForArgument(directory, value, &ref) < B_OK)
				return fail(CommandLineOutcome::kBadIconPath, argument);
			message.AddRef(overlay ? kOverlayIconRefField : kIconRefField, &ref);
		} else if (strcmp(argument, "--onClickApp") == 0) {
			message.AddString(kOnClickAppField, value);
		} else if (strcmp(argument, "--onClickFile") == 0 ||
		           strcmp(argument, "--onClickRef") == 0) {
			entry_ref ref;
			if (RefForArgument(directory, value, &ref) < B_OK)
				return fail(CommandLineOutcome::kBadPath, argument);
			message.AddRef(strcmp(argument, "--onClickFile") == 0 ? kOnClickFileField
			                                                      : kOnClickRefField,
			               &ref);
		} else if (strcmp(argument, "--onClickArgv") == 0) {
			message.AddString(kOnClickArgvField, value);
		}
	}

	message.AddInt8(kTypeField, static_cast<int8>(type));
	message.AddString(kAppField, app);
	message.AddString(kTitleField, title);
	message.AddString(kContentField, content);
	return parsed;
}

void InfoApp::ArgvReceived(int32 argc, char** argv)
{
	// A start without arguments (a second start hands those over too) has
	// nothing to say.
	if (argc < 2)
		return;
	ParsedCommandLine parsed =
	        ParseCommandLine(argc, argv, CommandDirectory(CurrentMessage()));
	switch (parsed.outcome) {
		case CommandLineOutcome::kNotice:
			be_app_messenger.SendMessage(&parsed.message, static_cast<BHandler*>(NULL),
			                             B_INFINITE_TIMEOUT);
			return;
		case CommandLineOutcome::kBadIconPath:
			fprintf(stderr, "bad icon path\n");
			break;
		case CommandLineOutcome::kBadPath:
			fprintf(stderr, "bad path\n");
			break;
		case CommandLineOutcome::kHelp:
		case CommandLineOutcome::kMissingValue:
			break;
	}
	Usage();
}

void InfoApp::Usage()
{
	PrintUsage();
}

void PrintUsage()
{
	printf("Bellwether [--type <type>] [--app \"App Name\"] [--title \"Message Title\"] "
	       "[--messageID \"Msg ID\"] [--progress <float>] [--timeout <secs>] "
	       "[--icon [overlay:][attr:]<icon file>] \"Message text\"\n");
	printf("\t<type>: ");
	for (int32 i = 0; kTypeNames[i] != NULL; i++)
		printf(kTypeNames[i + 1] != NULL ? "%s|" : "%s\n", kTypeNames[i]);
	printf("\t<icon file>: path to a bitmap file\n");
	printf("\tattr:<icon file>: path to a file with BEOS:*:STD_ICON attributes\n");
	// The server's output is often a file or a pipe: show the text now.
	fflush(stdout);
}

int CheckCommandLine(int argc, char** argv)
{
	if (argc < 2)
		return -1;
	ParsedCommandLine parsed = ParseCommandLine(argc, argv, CommandDirectory(NULL));
	switch (parsed.outcome) {
		case CommandLineOutcome::kNotice:
			for (const std::string& word : parsed.unknownOptions)
				fprintf(stderr, "Bellwether: %s is no option; it is shown as text\n",
				        word.c_str());
			return -1;
		case CommandLineOutcome::kHelp:
			PrintUsage();
			return 0;
		case CommandLineOutcome::kMissingValue:
			fprintf(stderr, "Bellwether: %s needs a value\n", parsed.option.c_str());
			break;
		case CommandLineOutcome::kBadIconPath:
			fprintf(stderr, "bad icon path\n");
			break;
		case CommandLineOutcome::kBadPath:
			fprintf(stderr, "bad path\n");
			break;
	}
	PrintUsage();
	return 2;
}
