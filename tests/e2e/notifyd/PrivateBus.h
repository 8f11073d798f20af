// The session the bridge's end-to-end tests run in: a private session bus
// started with dbus-run-session (its own configuration: a socket of its
// own, the test's D-Bus services folder, nothing of the machine's), the
// test's connection to it, and a record of the Notifications signals seen
// on it. The Bellwether server is installed into the test's private home
// (a desktop entry naming the build's program), so that the roster can
// start it for the bridge.
//
// Threads: the test's thread only. Signals are delivered while a Wait* call
// runs the test's GLib context.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ServerProcess.h"

namespace bwtest {

class PrivateBus {
public:
	// `activatable`: a D-Bus service file starts the build's bridge for the
	// first call to org.freedesktop.Notifications. `servicesFolder`: a
	// further folder of service files the bus reads.
	explicit PrivateBus(bool activatable = true, const std::string& servicesFolder = "");
	~PrivateBus();

	bool IsUp() const { return fConnection != nullptr; }
	const std::string& Error() const { return fError; }
	const std::string& Address() const { return fAddress; }
	// What the bus, the bridge and the server it started wrote to stderr.
	std::string SessionErrors() const { return fSession ? fSession->Errors() : ""; }
	GDBusConnection* Connection() const { return fConnection; }

	// A method call on the Notifications object; NULL with *error on failure.
	GVariant* Call(const char* method, GVariant* arguments, std::string* error = nullptr,
	               int timeoutMs = 20000);
	// Notify with the given summary, body, hints (GVariant text) and time-out;
	// 0 with *error on failure.
	uint32_t Notify(const std::string& summary, const std::string& body,
	                const char* hints = "@a{sv} {}", int32_t expireMs = -1, uint32_t replaces = 0,
	                std::string* error = nullptr);

	// Signals seen so far, as "NotificationClosed <id> <reason>" and
	// "ActionInvoked <id> <key>", in order.
	const std::vector<std::string>& Signals() const { return fSignals; }
	// Runs the GLib context until `condition` holds (true) or `seconds` pass.
	bool WaitUntil(const std::function<bool()>& condition, double seconds = 20.0);
	bool WaitForSignal(const std::string& signal, double seconds = 20.0);

private:
	std::unique_ptr<Process> fSession;
	std::string fRoot;
	std::string fAddress;
	std::string fError;
	GMainContext* fContext = nullptr;
	GDBusConnection* fConnection = nullptr;
	guint fSubscription = 0;
	std::vector<std::string> fSignals;
};

// The build's bridge.
std::string NotifydProgram();

} // namespace bwtest
