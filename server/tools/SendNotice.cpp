// bellwether-send: sends notices to a running Bellwether server, the way any
// program does (a 'bwAM' message to its signature). Used by scripts/demo,
// the end-to-end tests and the benchmarks. The usage text below (kUsage)
// lists the options; Bellwether's own spellings are accepted where they
// mean the same (--messageID for --id).
//
// Exit status: 0 when every send (and answer) succeeded, 1 on a rejected
// notice, 2 when the arguments are wrong or the server cannot be reached,
// 3 when the server went away while --wait waited for its answer.
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <Application.h>
#include <Looper.h>
#include <Messenger.h>

#include "Bellwether.h"

using namespace Bellwether;

namespace {

const char kUsage[] =
        "usage: bellwether-send [--type N|NAME] [--app TEXT] [--app-title TEXT] [--title TEXT]\n"
        "                       [--content TEXT] [--id TEXT] [--progress F] [--timeout S]\n"
        "                       [--repeat N] [--wait]\n"
        "       bellwether-send --icon-size\n"
        "\n"
        "Sends a notice to the running Bellwether server.\n"
        "\n"
        "  --type N|NAME     0-3 or information, important, error, progress\n"
        "  --app TEXT        the application name (\"app\")\n"
        "  --app-title TEXT  the application name as \"appTitle\"\n"
        "  --title TEXT      the title\n"
        "  --content TEXT    the text\n"
        "  --id TEXT         the identifier: a notice with the same one is replaced\n"
        "                    (also --messageID)\n"
        "  --progress F      the progress, 0.0 to 1.0\n"
        "  --timeout S       seconds shown (0 or less: until clicked)\n"
        "  --repeat N        send N times without waiting (numbered when there is no\n"
        "                    --id)\n"
        "  --wait            wait for the answer and print \"accepted\" or \"rejected\"\n"
        "  --icon-size       print the server's icon size\n"
        "  --help            this text\n"
        "\n"
        "exit status: 0 sent (and accepted), 1 rejected, 2 bad arguments or no server,\n"
        "3 the server went away while --wait waited\n";

int UsageError(const std::string& text)
{
	fprintf(stderr, "bellwether-send: %s\n", text.c_str());
	return 2;
}

// Whole numbers and reals: the whole text must be the number, in range.
bool ParseWhole(const char* text, long low, long high, long* value)
{
	if (text[0] == '\0')
		return false;
	char* end;
	errno = 0;
	long result = strtol(text, &end, 10);
	if (*end != '\0' || errno == ERANGE || result < low || result > high)
		return false;
	*value = result;
	return true;
}

bool ParseReal(const char* text, float* value)
{
	if (text[0] == '\0')
		return false;
	char* end;
	errno = 0;
	double result = strtod(text, &end);
	if (*end != '\0' || errno == ERANGE || !std::isfinite(result) || std::fabs(result) > FLT_MAX)
		return false;
	*value = static_cast<float>(result);
	return true;
}

// A type by number or by its full name.
bool ParseType(const char* text, long* type)
{
	for (int32 i = 0; kTypeNames[i] != NULL; i++) {
		if (strcmp(text, kTypeNames[i]) == 0) {
			*type = i;
			return true;
		}
	}
	return ParseWhole(text, INT8_MIN, INT8_MAX, type);
}

std::string BadNumber(const char* option, const char* value)
{
	return std::string(option) + " takes a number, not \"" + value + "\"";
}

} // namespace

int main(int argc, char** argv)
{
	BMessage notice(kNotificationMessage);
	bool wait = false;
	bool iconSize = false;
	long repeat = 1;
	std::string content;
	bool hasContent = false;
	bool hasId = false;

	for (int i = 1; i < argc; i++) {
		const char* option = argv[i];
		if (strcmp(option, "--help") == 0) {
			fputs(kUsage, stdout);
			return 0;
		}
		if (strcmp(option, "--wait") == 0) {
			wait = true;
			continue;
		}
		if (strcmp(option, "--icon-size") == 0) {
			iconSize = true;
			continue;
		}
		static const char* const kWithValue[] = {"--type",    "--app",       "--app-title",
		                                         "--title",   "--content",   "--id",
		                                         "--messageID", "--progress", "--timeout",
		                                         "--repeat",  NULL};
		bool known = false;
		for (int k = 0; kWithValue[k] != NULL; k++)
			known = known || strcmp(option, kWithValue[k]) == 0;
		if (!known)
			return UsageError(std::string("unknown option ") + option + " (see --help)");
		if (i + 1 >= argc)
			return UsageError(std::string(option) + " needs a value");
		const char* value = argv[++i];
		if (strcmp(option, "--type") == 0) {
			long type;
			if (!ParseType(value, &type))
				return UsageError(std::string("--type takes 0-3 or a type name, not \"") +
				                  value + "\"");
			notice.AddInt8(kTypeField, static_cast<int8>(type));
		} else if (strcmp(option, "--app") == 0) {
			notice.AddString(kAppField, value);
		} else if (strcmp(option, "--app-title") == 0) {
			notice.AddString(kAppTitleField, value);
		} else if (strcmp(option, "--title") == 0) {
			notice.AddString(kTitleField, value);
		} else if (strcmp(option, "--content") == 0) {
			content = value;
			hasContent = true;
		} else if (strcmp(option, "--id") == 0 || strcmp(option, "--messageID") == 0) {
			notice.AddString(kMessageIDField, value);
			hasId = true;
		} else if (strcmp(option, "--progress") == 0) {
			float progress;
			if (!ParseReal(value, &progress))
				return UsageError(BadNumber(option, value));
			notice.AddFloat(kProgressField, progress);
		} else if (strcmp(option, "--timeout") == 0) {
			long timeout;
			if (!ParseWhole(value, INT32_MIN, INT32_MAX, &timeout))
				return UsageError(BadNumber(option, value));
			notice.AddInt32(kTimeoutField, static_cast<int32>(timeout));
		} else if (strcmp(option, "--repeat") == 0) {
			if (!ParseWhole(value, 0, INT32_MAX, &repeat))
				return UsageError(BadNumber(option, value));
		}
	}

	BApplication app("application/x-vnd.orrery.Bellwether-send");
	// Answers to notices sent without waiting go to a looper that reads
	// them: answers nobody reads would pile up until the server drops the
	// connection.
	BLooper* answers = new BLooper("answers");
	answers->Run();
	BMessenger server(kSignature);
	if (!server.IsValid())
		return UsageError("no Bellwether server is running");

	if (iconSize) {
		BMessage request(kGetIconSize);
		BMessage reply;
		int16 size;
		if (server.SendMessage(&request, &reply) != B_OK ||
		    reply.FindInt16(kIconSizeField, &size) != B_OK)
			return UsageError("the server did not answer");
		printf("%d\n", size);
		return 0;
	}

	for (long n = 0; n < repeat; n++) {
		BMessage message(notice);
		if (hasContent) {
			std::string text = content;
			if (repeat > 1 && !hasId)
				text += " " + std::to_string(n + 1);
			message.AddString(kContentField, text.c_str());
		}
		if (!wait) {
			if (server.SendMessage(&message, answers) != B_OK)
				return UsageError("the server could not be reached");
			continue;
		}
		BMessage reply;
		if (server.SendMessage(&message, &reply) != B_OK)
			return UsageError("the server did not answer");
		if (reply.what == B_NO_REPLY) {
			// The server ended (or dropped the notice unanswered) meanwhile.
			fprintf(stderr, "bellwether-send: the server went away\n");
			return 3;
		}
		int32 error = -1;
		reply.FindInt32(kErrorField, &error);
		const bool accepted = reply.what == B_REPLY && error == 0;
		printf("%s\n", accepted ? "accepted" : "rejected");
		if (!accepted)
			return 1;
	}
	return 0;
}
