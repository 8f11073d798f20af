/*
 * Sets up a throwaway session bus for one test, talks to the notification service on it and takes
 * it all down again. The constructor writes the bus configuration and desktop files before it
 * starts the session, because the bus and the roster read them from disk; it then learns the
 * address from a file the session's shell writes, and connects. Call and Notify use that
 * connection, so IsUp must hold first. Signals collect in fSignals, and only while WaitUntil turns
 * fContext. Teardown goes from the server through the connection and context to the session.
 */
#include "PrivateBus.h"

#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "TestEnvironment.h"

namespace fs = std::filesystem;

namespace bwtest {

namespace {

using kit::test::ReadFile;

void Write(const std::string& path, const std::string& text)
{
	// An ofstream does not create folders, so without this the write would fail without a word.
	fs::create_directories(fs::path(path).parent_path());
	std::ofstream(path) << text;
}

} // namespace

std::string NotifydProgram()
{
	return kit::test::BinaryDir() + "/notifyd/bellwether-notifyd";
}

// XDG_DATA_HOME must be set before this runs. An early return leaves fConnection null and the
// reason in fError, and the destructor copes with either stage.
PrivateBus::PrivateBus(bool activatable, const std::string& servicesFolder)
{
	fRoot = kit::test::PrivateRoot() + "/bus";
	fs::create_directories(fRoot + "/services");
	if (activatable) {
		Write(fRoot + "/services/org.freedesktop.Notifications.service",
		      "[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=" + NotifydProgram() +
		              "\n");
	}
	// With tmpdir the bus picks its own socket name, so the address cannot be known here and has
	// to be read back from the running session.
	Write(fRoot + "/session.conf",
	      "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
	      " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
	      "<busconfig>\n  <type>session</type>\n  <keep_umask/>\n"
	      "  <listen>unix:tmpdir=/tmp</listen>\n  <auth>EXTERNAL</auth>\n"
	      "  <servicedir>" + fRoot + "/services</servicedir>\n" +
	              (servicesFolder.empty() ? std::string()
	                                      : "  <servicedir>" + servicesFolder + "</servicedir>\n") +
	      "  <policy context=\"default\">\n"
	      "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
	      "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n"
	      "</busconfig>\n");

	// The server: where the roster finds it.
	const std::string applications = std::string(getenv("XDG_DATA_HOME")) + "/applications";
	Write(applications + "/Bellwether.desktop",
	      "[Desktop Entry]\nType=Application\nName=Bellwether\nExec=" + ServerProgram() +
	              "\nNoDisplay=true\nX-Kit-Signature=application/x-vnd.orrery.Bellwether\n");

	// The session lives as long as its one program, a shell that writes
	// down the bus address and its own pid, then waits (bounded, so that a
	// crashed test leaves nothing behind).
	const std::string script = "echo \"$DBUS_SESSION_BUS_ADDRESS\" > '" + fRoot +
	                           "/address.tmp' && mv '" + fRoot + "/address.tmp' '" + fRoot +
	                           "/address' && echo $$ > '" + fRoot + "/pid' && exec sleep 300";
	// The address file appears by rename, so whoever sees it sees it whole. The exec lets sleep
	// keep the shell's pid, so the pid file names the very process whose end closes the session.
	fSession = std::make_unique<Process>(
	        "/usr/bin/dbus-run-session",
	        std::vector<std::string>{"--config-file=" + fRoot + "/session.conf", "--", "/bin/sh",
	                                 "-c", script});
	if (!WaitUntilFile(fRoot + "/address")) {
		fError = "dbus-run-session did not start: " + fSession->Errors();
		return;
	}
	fAddress = ReadFile(fRoot + "/address");
	// echo ends the address with a newline, which must not reach GLib or the environment.
	while (!fAddress.empty() && fAddress.back() == '\n')
		fAddress.pop_back();
	// The shell writes the pid after the address, so it may still be on its way; the destructor
	// needs it.
	WaitUntilFile(fRoot + "/pid");
	setenv("DBUS_SESSION_BUS_ADDRESS", fAddress.c_str(), 1);

	fContext = g_main_context_new();
	// GLib delivers a subscription's signals to the context that is the thread's default when
	// subscribing, so this push has to come before the subscribe call.
	g_main_context_push_thread_default(fContext);
	GError* error = nullptr;
	// A connection of its own, not the shared one from g_bus_get_sync, ties it to this bus. The
	// message bus flag makes GLib send the Hello that a bus expects first.
	fConnection = g_dbus_connection_new_for_address_sync(
	        fAddress.c_str(),
	        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
	                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
	        nullptr, nullptr, &error);
	if (fConnection == nullptr) {
		fError = std::string("cannot connect to the private bus: ") + error->message;
		g_error_free(error);
		return;
	}
	// Null for sender and member matches any sender and any signal of the interface. The callback
	// holds a bare pointer to this object until the unsubscribe.
	fSubscription = g_dbus_connection_signal_subscribe(
	        fConnection, nullptr, "org.freedesktop.Notifications", nullptr,
	        "/org/freedesktop/Notifications", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
	        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
	           GVariant* parameters, gpointer self) {
		        auto* bus = static_cast<PrivateBus*>(self);
		        // g_variant_get needs a matching type, so the type picks the branch and other
		        // shapes are dropped. NotificationClosed with (7, 2) is stored as
		        // "NotificationClosed 7 2".
		        if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
			        guint32 id, reason;
			        g_variant_get(parameters, "(uu)", &id, &reason);
			        bus->fSignals.push_back(std::string(name) + " " + std::to_string(id) + " " +
			                                std::to_string(reason));
		        } else if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
			        guint32 id;
			        const gchar* key;
			        // "&s" borrows the key from the parameters: nothing to free, but it must be
			        // copied before the callback returns.
			        g_variant_get(parameters, "(u&s)", &id, &key);
			        bus->fSignals.push_back(std::string(name) + " " + std::to_string(id) + " " + key);
		        }
	        },
	        this, nullptr);
}

PrivateBus::~PrivateBus()
{
	if (fConnection != nullptr) {
		// The server goes first, asked as any kit program would ask it.
		Process quit(kit::test::BinaryDir() + "/kit/tools/hey/hey",
		             {"application/x-vnd.orrery.Bellwether", "quit"});
		quit.Wait(10.0);
		g_dbus_connection_signal_unsubscribe(fConnection, fSubscription);
		g_dbus_connection_close_sync(fConnection, nullptr, nullptr);
		g_object_unref(fConnection);
	}
	if (fContext != nullptr) {
		// Default contexts form a stack for each thread, so destroy this object on the thread that
		// made it, and nested ones in reverse order.
		g_main_context_pop_thread_default(fContext);
		g_main_context_unref(fContext);
	}
	// Ending the session's program ends the bus; the bridge ends with it.
	const std::string pid = ReadFile(fRoot + "/pid");
	// No pid means the shell never got that far, and std::stoi would throw on an empty string.
	if (!pid.empty())
		kill(std::stoi(pid), SIGTERM);
	if (fSession)
		fSession->Wait(10.0);
	unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// The caller owns the result and must unref it; floating arguments are consumed. Signals that
// arrive during the call stay queued until the next wait.
GVariant* PrivateBus::Call(const char* method, GVariant* arguments, std::string* error,
                           int timeoutMs)
{
	GError* failure = nullptr;
	GVariant* result = g_dbus_connection_call_sync(
	        fConnection, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
	        "org.freedesktop.Notifications", method, arguments, nullptr, G_DBUS_CALL_FLAGS_NONE,
	        timeoutMs, nullptr, &failure);
	if (result == nullptr) {
		if (error != nullptr)
			*error = failure->message;
		g_error_free(failure);
	}
	return result;
}

uint32_t PrivateBus::Notify(const std::string& summary, const std::string& body, const char* hints,
                            int32_t expireMs, uint32_t replaces, std::string* error)
{
	// The text is a GVariant format string, so it must parse as a{sv} and a percent sign starts a
	// placeholder. An empty dictionary needs its type spelled out, as the default does.
	GVariant* parsedHints = g_variant_new_parsed(hints);
	const gchar* noActions[] = {nullptr};
	// "^as" reads a null-terminated string array, here an empty action list, and "@a{sv}" takes
	// over the floating hints.
	GVariant* result =
	        Call("Notify",
	             g_variant_new("(susss^as@a{sv}i)", "e2e", replaces, "", summary.c_str(),
	                           body.c_str(), noActions, parsedHints, expireMs),
	             error);
	if (result == nullptr)
		return 0;
	guint32 id = 0;
	g_variant_get(result, "(u)", &id);
	g_variant_unref(result);
	return id;
}

// Each turn blocks until some source fires, so a condition that changes outside fContext is
// noticed only at the next event or at the time-out. The final check lets a condition met on the
// last turn count even when the timer fired too.
bool PrivateBus::WaitUntil(const std::function<bool()>& condition, double seconds)
{
	bool late = false;
	GSource* timer = g_timeout_source_new(static_cast<guint>(seconds * 1000));
	g_source_set_callback(
	        timer,
	        [](gpointer flag) -> gboolean {
		        *static_cast<bool*>(flag) = true;
		        return G_SOURCE_REMOVE;
	        },
	        &late, nullptr);
	g_source_attach(timer, fContext);
	while (!condition() && !late)
		g_main_context_iteration(fContext, TRUE);
	// The timer points at a local variable, so it must be gone before the function returns.
	g_source_destroy(timer);
	g_source_unref(timer);
	return condition();
}

// Compares the whole text with the full history, so a signal recorded before the call satisfies it
// at once.
bool PrivateBus::WaitForSignal(const std::string& signal, double seconds)
{
	return WaitUntil(
	        [&] {
		        for (const std::string& seen : fSignals) {
			        if (seen == signal)
				        return true;
		        }
		        return false;
	        },
	        seconds);
}

} // namespace bwtest
