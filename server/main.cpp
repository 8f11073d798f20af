// The Bellwether notification server: registers the four notice sounds with
// the system and runs the application. A second start while a server runs
// hands its command line to the running one (exclusive launch) and ends.
#include "InfoApp.h"

KIT_APPLICATION_FLAGS(B_EXCLUSIVE_LAUNCH | B_BACKGROUND_APP);

int main()
{
	RegisterSoundEvents();

	InfoApp app;
	app.Run();
	return 0;
}
