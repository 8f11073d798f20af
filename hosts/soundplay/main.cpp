// soundplay_host: a small media player host for interface plug-ins. It plays
// nothing itself; it follows a real player on the session D-Bus over MPRIS
// and shows its plug-ins what that player plays.
#include <cstdio>
#include <cstring>

#include "SoundPlayHost.h"

// One player per user: a second start hands its command line (plug-ins,
// --interface) to the running one, and the plug-in's program reaches it.
KIT_APPLICATION_FLAGS(B_EXCLUSIVE_LAUNCH);

namespace {

void Usage(FILE* to)
{
	fprintf(to,
		"usage: soundplay_host [--interface ID] [--player NAME] [--no-plugin-folders] "
		"[PLUGIN.so ...]\n"
		"  --interface ID       open the interface plug-in ID at start (e.g. sp-bw)\n"
		"  --player NAME        follow only this MPRIS player (e.g. mpv); default: the\n"
		"                       first one playing\n"
		"  --no-plugin-folders  load only the plug-ins named on the command line\n");
}

}  // namespace

int main(int argc, char** argv)
{
	SoundPlayHost::Options options;
	std::string error;
	switch (SoundPlayHost::ParseArguments(argc, argv, &options, &error)) {
		case SoundPlayHost::kArgumentsHelp:
			Usage(stdout);
			return 0;
		case SoundPlayHost::kArgumentsBad:
			fprintf(stderr, "soundplay_host: %s\n", error.c_str());
			Usage(stderr);
			return 1;
		case SoundPlayHost::kArgumentsOK:
			break;
	}
	SoundPlayHost host(std::move(options));
	if (host.InitCheck() != B_OK) {
		fprintf(stderr, "soundplay_host: cannot start the application\n");
		return 1;
	}
	host.Run();
	return 0;
}
