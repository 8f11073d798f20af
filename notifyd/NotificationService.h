// NotificationService: the object /org/freedesktop/Notifications on the
// session bus, interface org.freedesktop.Notifications, under the bus name
// of the same name. It hands out notice ids (from 1, never 0, never reused
// in a run), turns Notify calls into notification messages for the
// Bellwether server (each naming the bridge as its "leaveTarget"), removes
// notices on CloseNotification, and emits NotificationClosed and
// ActionInvoked when the server tells it a notice left.
//
// Threads: the service runs its own GLib main loop in a thread of its own
// (the D-Bus thread); every D-Bus call and all of its state live there.
// Start and the destructor are called from the application's thread;
// NoticeLeft from any thread (it posts into the D-Bus thread).
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>
#include <thread>
#include <unordered_map>

#include <SupportDefs.h>

#include "ServerLink.h"

namespace notifyd {

class NotificationService {
public:
	struct Options {
		bool replace = false;      // take the name over from its owner
		std::string leaveTarget;   // the bridge's signature
		std::function<void()> nameLost; // called (D-Bus thread) when the name is taken from us
	};

	explicit NotificationService(Options options);
	~NotificationService();

	// Connects to the session bus and asks for the name. B_OK once it is
	// ours; otherwise an error, with a sentence for the user in *why.
	status_t Start(std::string* why);

	// The server answered a notice or a removal request.
	void ServerAnswered() { fServer.Answered(); }

	// The server's news that the notice `messageID` left, for `reason`.
	void NoticeLeft(const std::string& messageID, int32 reason, bool clicked);

	// The notice identifier the bridge gives the server for `id`, and back.
	static std::string MessageIDFor(uint32 id);
	static uint32 IdFromMessageID(const std::string& messageID);

private:
	struct Notice {
		bool hasDefaultAction = false;
	};

	void Run();
	void HandleCall(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation);
	void Notify(GVariant* parameters, GDBusMethodInvocation* invocation);
	void CloseNotification(GVariant* parameters, GDBusMethodInvocation* invocation);
	void Left(uint32 id, int32 reason, bool clicked);
	void Emit(const char* signal, GVariant* arguments);

	static void OnMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
	                         const gchar* method, GVariant* parameters,
	                         GDBusMethodInvocation* invocation, gpointer self);
	static void OnNameAcquired(GDBusConnection*, const gchar*, gpointer self);
	static void OnNameLost(GDBusConnection*, const gchar*, gpointer self);

	Options fOptions;
	std::thread fThread;
	// Owned by the D-Bus thread once it runs.
	GMainContext* fContext = nullptr;
	GMainLoop* fLoop = nullptr;
	GDBusConnection* fConnection = nullptr;
	guint fRegistration = 0;
	guint fOwner = 0;
	int fStartState = 0; // 0 waiting, 1 name owned, -1 refused (guarded by fStartLock)
	std::string fStartError;
	GMutex fStartLock;
	GCond fStartChanged;
	bool fOwned = false;
	uint32 fLastId = 0;
	std::unordered_map<uint32, Notice> fNotices; // shown, by id
	ServerLink fServer;
};

} // namespace notifyd
