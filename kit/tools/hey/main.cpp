// hey: sends one scripting request to a running kit application and prints
// the reply (HeyCommand.h has the grammar; `hey --help` the forms).
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "AppDefs.h"
#include "HeyCommand.h"
#include "Message.h"
#include "Messenger.h"
#include "Roster.h"

namespace {

enum { kExitReply = 0, kExitRefused = 1, kExitNotSent = 2 };

// The last part of a signature: "Bellwether" of
// "application/x-vnd.orrery.Bellwether".
std::string ShortName(const char* signature)
{
	std::string text = signature;
	size_t cut = text.find_last_of("./");
	return cut == std::string::npos ? text : text.substr(cut + 1);
}

// The application that `target` names: a signature, a team id, or a name.
BMessenger Resolve(const std::string& target)
{
	if (target.find('/') != std::string::npos)
		return BMessenger(target.c_str());
	char* end = nullptr;
	long team = strtol(target.c_str(), &end, 10);
	app_info info;
	if (*end == '\0' && team > 0) {
		if (be_roster->GetRunningAppInfo(static_cast<team_id>(team), &info) != B_OK)
			return BMessenger();
		return BMessenger(info.signature, static_cast<team_id>(team));
	}
	BList teams;
	be_roster->GetAppList(&teams);
	for (int32 i = 0; i < teams.CountItems(); i++) {
		auto candidate = static_cast<team_id>(reinterpret_cast<intptr_t>(teams.ItemAt(i)));
		if (be_roster->GetRunningAppInfo(candidate, &info) != B_OK)
			continue;
		if (strcasecmp(info.ref.name.c_str(), target.c_str()) == 0 ||
		    strcasecmp(ShortName(info.signature).c_str(), target.c_str()) == 0)
			return BMessenger(info.signature, candidate);
	}
	return BMessenger();
}

} // namespace

int main(int argc, char** argv)
{
	kit::hey::HeyCommand command;
	std::string error;
	if (kit::hey::ParseHeyCommand(argc, argv, &command, &error) != B_OK) {
		fprintf(stderr, "hey: %s\n(hey --help tells how to use it)\n", error.c_str());
		return kExitNotSent;
	}
	if (command.help) {
		fputs(kit::hey::HeyUsage(), stdout);
		return kExitReply;
	}

	BMessenger target = Resolve(command.target);
	if (!target.IsValid()) {
		fprintf(stderr, "hey: %s is not running\n", command.target.c_str());
		return kExitNotSent;
	}
	BMessage reply;
	status_t status =
	        target.SendMessage(&command.request, &reply, command.timeout, command.timeout);
	if (status == B_TIMED_OUT) {
		fprintf(stderr, "hey: %s did not answer within %.1f seconds\n", command.target.c_str(),
		        command.timeout / 1e6);
		return kExitNotSent;
	}
	if (status != B_OK) {
		fprintf(stderr, "hey: could not send the request to %s: %s\n", command.target.c_str(),
		        status_text(status));
		return kExitNotSent;
	}
	// An application that quits does not answer the request that made it.
	if (reply.what == B_NO_REPLY && command.request.what == B_QUIT_REQUESTED)
		return kExitReply;
	reply.PrintToStream();
	fflush(stdout);
	int32 code;
	if (reply.what == B_REPLY && !(reply.FindInt32("error", &code) == B_OK && code < 0))
		return kExitReply;
	return kExitRefused;
}
