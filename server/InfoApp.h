// InfoApp: the Bellwether server's application object. It owns the one
// notification window, hands each incoming notice on to the window (which
// plays its sound, PlayNoticeSound, and answers it), answers the icon-size
// request, turns a command line into a notice and forwards scripting
// requests for notices to the window. It shows nothing itself.
//
// What goes to the window goes through a WindowForwarder, in arrival order
// and without waiting for the window: the application stays free to answer
// others while the window works through a burst. A notice from another
// process that finds the application idle goes straight to the window; one
// that finds the window idle as well is answered on its arrival, in the
// transport thread (which then plays its sound first).
//
// Threads: every hook runs in the application's (main) thread. The only
// window state it reads is the icon size, which InfoWindow keeps atomic.
// PlayNoticeSound may be called from any thread (the transport's too).
#pragma once

#include <Application.h>

#include "WindowForwarder.h"

class InfoWindow;

// The sound event of each notice type, indexed by info_type, ended by NULL.
extern const char* const kSoundNames[];

// Registers the four sound events with the system, in table order.
void RegisterSoundEvents();
// Plays the sound of a notification message's "type" (0 to 3); any other
// type, or none, plays nothing. Returns at once.
void PlayNoticeSound(const BMessage* notice);

class InfoApp : public BApplication {
public:
	InfoApp();
	~InfoApp() override;

	void MessageReceived(BMessage* message) override;
	BHandler* ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier, int32 what,
	                           const char* property) override;
	status_t GetSupportedSuites(BMessage* data) override;
	void ArgvReceived(int32 argc, char** argv) override;

	// Prints the command-line usage to standard output.
	void Usage();

	InfoWindow* NotificationWindow() const { return fWindow; }

private:
	InfoWindow* fWindow;
	WindowForwarder fForwarder;
};
