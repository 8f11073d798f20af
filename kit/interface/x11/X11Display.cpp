// Registering the x11 display with the interface kit.
#include "X11Display.h"

#include <cstdlib>

namespace kit {

namespace {

bool WantsX11()
{
	const char* display = getenv("DISPLAY");
	return display && *display;
}

} // namespace

void RegisterX11Display()
{
	RegisterDisplayBackend({"x11", WantsX11, CreateX11Backend});
}

} // namespace kit
