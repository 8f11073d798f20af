// The x11 display as a program asks for it. The interface kit knows no
// backend by name: a program that wants windows on an X server links
// kit_interface_x11 and calls RegisterX11Display() once, before its first
// window; Display() then picks x11 when $DISPLAY is set or KIT_BACKEND=x11.
// A call the program makes (rather than a static constructor in this
// library) keeps working however the program is linked: the linker cannot
// drop a library whose function is called.
//
// Threads: any thread.
#pragma once

#include <memory>

#include "DisplayBackend.h"

namespace kit {

// Offers the x11 display to Display(). Calling it again changes nothing.
void RegisterX11Display();

// A new x11 display on $DISPLAY, or NULL with *error set (and the reason on
// standard error) when no X server can be reached.
std::unique_ptr<DisplayBackend> CreateX11Backend(status_t* error);

} // namespace kit
