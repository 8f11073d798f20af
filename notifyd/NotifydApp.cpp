#include "NotifydApp.h"

#include "Bellwether.h"

using namespace Bellwether;

namespace notifyd {

NotifydApp::NotifydApp() : BApplication(kNotifydSignature) {}

NotifydApp::~NotifydApp()
{
	// The D-Bus thread ends before the application goes.
	fService.reset();
}

status_t NotifydApp::StartService(bool replace, std::string* why)
{
	NotificationService::Options options;
	options.replace = replace;
	options.leaveTarget = kNotifydSignature;
	options.nameLost = [] { be_app_messenger.SendMessage(B_QUIT_REQUESTED); };
	fService = std::make_unique<NotificationService>(std::move(options));
	return fService->Start(why);
}

void NotifydApp::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kNoticeLeft:
			if (fService) {
				fService->NoticeLeft(message->GetString(kMessageIDField, ""),
				                     message->GetInt32(kLeaveReasonField, kLeftDismissed),
				                     message->GetBool(kClickedField, false));
			}
			break;
		case B_REPLY:
		case B_MESSAGE_NOT_UNDERSTOOD:
			// The server's answers to notices and removals: only counted.
			if (fService)
				fService->ServerAnswered();
			break;
		default:
			BApplication::MessageReceived(message);
			break;
	}
}

void NotifydApp::ArgvReceived(int32, char**)
{
	// A second start while this bridge runs: it serves the bus already.
}

} // namespace notifyd
