// The Bellwether notification server: checks its command line, offers the
// x11 display (used when $DISPLAY is set), registers the four notice sounds
// with the system and runs the application. A second
// start while a server runs hands its command line to the running one
// (exclusive launch) and ends; a command line that asks for the usage or
// has an error is answered here, in the terminal it was typed in, and
// neither starts a server nor is handed over.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <DisplayBackend.h>

#include "CommandLine.h"
#include "InfoApp.h"
#include "X11Display.h"

KIT_APPLICATION_FLAGS(B_EXCLUSIVE_LAUNCH | B_BACKGROUND_APP);

namespace {

// Without an X display the notices are drawn in memory: say so once, and
// where a person can see them.
void TellAboutTheHeadlessDisplay()
{
	if (strcmp(kit::Display().Name(), "headless") != 0)
		return;
	const char* snapshot = getenv("KIT_SNAPSHOT");
	if (snapshot != NULL && snapshot[0] != '\0')
		fprintf(stderr, "Bellwether: no X display; notices are drawn on the headless display, "
		                "the screen is written to %s\n",
		        snapshot);
	else
		fprintf(stderr, "Bellwether: no X display; notices are drawn on the headless display "
		                "and not shown (set KIT_SNAPSHOT=FILE.png to see them in a picture)\n");
}

} // namespace

int main(int argc, char** argv)
{
	const int status = CheckCommandLine(argc, argv);
	if (status >= 0)
		return status;

	kit::RegisterX11Display();
	RegisterSoundEvents();

	InfoApp app;
	TellAboutTheHeadlessDisplay();
	app.Run();
	return 0;
}
