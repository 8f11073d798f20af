// soundplay_host: a small media player host for interface plug-ins. It plays
// nothing itself; it follows a real player on the session D-Bus over MPRIS
// and shows its plug-ins what that player plays.
#include <cstdio>
#include <cstring>

#include "SoundPlayHost.h"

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
	for (int i = 1; i < argc; i++) {
		const char* arg = argv[i];
		if ((strcmp(arg, "--interface") == 0 || strcmp(arg, "--player") == 0) && i + 1 < argc) {
			(strcmp(arg, "--player") == 0 ? options.player : options.interfaces.emplace_back()) =
				argv[++i];
		} else if (strcmp(arg, "--no-plugin-folders") == 0) {
			options.defaultFolders = false;
		} else if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
			Usage(stdout);
			return 0;
		} else if (arg[0] == '-') {
			fprintf(stderr, "soundplay_host: unknown option %s\n", arg);
			Usage(stderr);
			return 1;
		} else {
			options.plugins.push_back(arg);
		}
	}
	SoundPlayHost host(std::move(options));
	if (host.InitCheck() != B_OK) {
		fprintf(stderr, "soundplay_host: cannot start the application\n");
		return 1;
	}
	host.Run();
	return 0;
}
