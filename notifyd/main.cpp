// bellwether-notifyd: makes the Bellwether server the notification service
// of the session. It owns org.freedesktop.Notifications on the session bus
// and passes every notice on to the server, which it starts when needed.
//   bellwether-notifyd [--replace]
// Exits 1 when another daemon owns the name (unless --replace) or the bus
// cannot be reached; a second start while a bridge runs ends at once.
#include <cstdio>
#include <cstring>
#include <string>

#include "NotifydApp.h"

KIT_APPLICATION_FLAGS(B_EXCLUSIVE_LAUNCH | B_BACKGROUND_APP);

namespace {

const char* const kUsage =
        "usage: bellwether-notifyd [--replace]\n"
        "Serves org.freedesktop.Notifications on the session bus and shows every\n"
        "notice in the Bellwether server (started when it is not running).\n"
        "  --replace  take the name over from the notification daemon that has it\n";

} // namespace

int main(int argc, char** argv)
{
	bool replace = false;
	for (int i = 1; i < argc; i++) {
		if (strcmp(argv[i], "--replace") == 0 || strcmp(argv[i], "-r") == 0) {
			replace = true;
		} else if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
			fputs(kUsage, stdout);
			return 0;
		} else {
			fprintf(stderr, "bellwether-notifyd: unknown option %s\n%s", argv[i], kUsage);
			return 2;
		}
	}

	notifyd::NotifydApp app;
	std::string why;
	if (app.StartService(replace, &why) != B_OK) {
		fprintf(stderr, "bellwether-notifyd: %s\n", why.c_str());
		return 1;
	}
	app.Run();
	return 0;
}
