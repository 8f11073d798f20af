// NotifydApp: the application object of bellwether-notifyd, the bridge
// between the freedesktop Notifications interface on the session bus and
// the Bellwether server. It owns the D-Bus service and passes it the
// server's news of notices that left.
//
// Threads: hooks in the application's thread; the service keeps its own
// D-Bus thread.
#pragma once

#include <memory>
#include <string>

#include <Application.h>

#include "NotificationService.h"

namespace notifyd {

inline constexpr const char* kNotifydSignature = "application/x-vnd.orrery.bellwether-notifyd";

class NotifydApp : public BApplication {
public:
	NotifydApp();
	~NotifydApp() override;

	// Takes the bus name (over from another daemon when `replace`). B_OK,
	// or an error with a sentence for the user in *why.
	status_t StartService(bool replace, std::string* why);

	void MessageReceived(BMessage* message) override;
	void ArgvReceived(int32 argc, char** argv) override;

private:
	std::unique_ptr<NotificationService> fService;
};

} // namespace notifyd
