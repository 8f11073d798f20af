// The application object: sounds, hand-over of notices to the window, and
// the icon-size answer. Scripting (AppScripting.cpp) and the command line
// (CommandLine.cpp) live in files of their own.
#include "InfoApp.h"

#include <memory>

#include <Beep.h>
#include <Messenger.h>

#include "Bellwether.h"
#include "InfoWindow.h"

using namespace Bellwether;

const char* const kSoundNames[] = {"Bellwether: Information Message",
                                   "Bellwether: Important Message", "Bellwether: Error Message",
                                   "Bellwether: Progress Message", NULL};

void RegisterSoundEvents()
{
	for (int32 i = 0; kSoundNames[i] != NULL; i++)
		add_system_beep_event(kSoundNames[i], 0);
}

void PlayNoticeSound(const BMessage* notice)
{
	int8 type;
	if (notice->FindInt8(kTypeField, &type) == B_OK && type >= Information && type <= Progress)
		system_beep(kSoundNames[type]);
}

namespace {

// Posted by the window's queue to the application when it has room again
// for what the forwarder holds.
enum { kWindowHasRoom = 'bwWR' };

} // namespace

InfoApp::InfoApp() : BApplication(kSignature), fWindow(NULL), fForwarder(this, this, kWindowHasRoom)
{
	fWindow = new InfoWindow();
	fForwarder.SetWindow(fWindow);
	// A notice from another process that finds the application idle goes
	// to the window without waking this thread; the window plays its sound
	// and answers. When the window is idle too, the transport plays the
	// sound and answers at once, once the notice is queued at the window:
	// the verdict depends on the message alone, and the sender then waits
	// for neither thread to wake (the larger part of the answer's time after
	// a quiet moment). The window makes the notice as usual, its time-out
	// counted from then.
	fForwarder.PassStraightOn(kNotificationMessage, [](const BMessage& notice) {
		PlayNoticeSound(&notice);
		return std::make_unique<BMessage>(NoticeVerdict(&notice));
	});
}

InfoApp::~InfoApp()
{
	// The window goes the way of every window when the application quits.
}

void InfoApp::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kNotificationMessage:
			// The window plays the sound and answers the original sender,
			// whose return address the message keeps.
			fForwarder.Forward(message);
			break;
		case kRemoveNotices:
			// The window answers, as for a notice.
			fForwarder.Forward(message);
			break;
		case kWindowHasRoom:
			fForwarder.SendWaiting();
			break;
		case kGetIconSize: {
			BMessage reply(B_REPLY);
			reply.AddInt16(kIconSizeField, fWindow->IconSize());
			message->SendReply(&reply, static_cast<BHandler*>(NULL), B_INFINITE_TIMEOUT);
			break;
		}
		default:
			BApplication::MessageReceived(message);
			break;
	}
}
