// bellwether-send: sends notices to a running Bellwether server, the way any
// program does (a 'bwAM' message to its signature). Used by scripts/demo,
// the end-to-end tests and the benchmarks.
//
//   bellwether-send [--type N] [--app TEXT] [--app-title TEXT] [--title TEXT]
//                   [--content TEXT] [--id TEXT] [--progress F] [--timeout S]
//                   [--repeat N] [--wait]
//   bellwether-send --icon-size
//
// --wait waits for the server's answer and prints "accepted" or "rejected";
// --repeat sends the same notice N times without waiting (each with its own
// number appended to the content when no --id is given). Exit status: 0 when
// every send (and answer) succeeded, 1 on a rejected notice, 2 when the server
// cannot be reached or the arguments are wrong.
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

int UsageError(const char* text)
{
	fprintf(stderr, "bellwether-send: %s\n", text);
	return 2;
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
		if (strcmp(option, "--wait") == 0) {
			wait = true;
			continue;
		}
		if (strcmp(option, "--icon-size") == 0) {
			iconSize = true;
			continue;
		}
		if (i + 1 >= argc)
			return UsageError("an option is missing its value (or is unknown)");
		const char* value = argv[++i];
		if (strcmp(option, "--type") == 0)
			notice.AddInt8(kTypeField, static_cast<int8>(atoi(value)));
		else if (strcmp(option, "--app") == 0)
			notice.AddString(kAppField, value);
		else if (strcmp(option, "--app-title") == 0)
			notice.AddString(kAppTitleField, value);
		else if (strcmp(option, "--title") == 0)
			notice.AddString(kTitleField, value);
		else if (strcmp(option, "--content") == 0) {
			content = value;
			hasContent = true;
		} else if (strcmp(option, "--id") == 0) {
			notice.AddString(kMessageIDField, value);
			hasId = true;
		} else if (strcmp(option, "--progress") == 0)
			notice.AddFloat(kProgressField, static_cast<float>(atof(value)));
		else if (strcmp(option, "--timeout") == 0)
			notice.AddInt32(kTimeoutField, static_cast<int32>(atol(value)));
		else if (strcmp(option, "--repeat") == 0)
			repeat = atol(value);
		else
			return UsageError((std::string("unknown option ") + option).c_str());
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
		int32 error = -1;
		reply.FindInt32(kErrorField, &error);
		const bool accepted = reply.what == B_REPLY && error == 0;
		printf("%s\n", accepted ? "accepted" : "rejected");
		if (!accepted)
			return 1;
	}
	return 0;
}
