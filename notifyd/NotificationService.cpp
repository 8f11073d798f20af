// The freedesktop Notifications interface over GDBus. See the header for
// the threads; every function here but Start, the destructor and NoticeLeft
// runs in the D-Bus thread.
#include "NotificationService.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include <Errors.h>

#include "Bellwether.h"
#include "DesktopLookups.h"
#include "NoticeBuilder.h"

#ifndef BELLWETHER_VERSION
// Fallback for builds that define no version; GetServerInformation then reports "0".
#define BELLWETHER_VERSION "0"
#endif

namespace notifyd {

namespace {

const char* const kBusName = "org.freedesktop.Notifications";
const char* const kObjectPath = "/org/freedesktop/Notifications";
const char* const kInterface = "org.freedesktop.Notifications";
// MessageIDFor and IdFromMessageID both work from this prefix, so changing it here changes both
// directions together.
const char* const kMessageIDPrefix = "freedesktop:";

// Reasons of NotificationClosed; Bellwether's leave reasons have the same
// values.
enum : uint32 { kClosedExpired = 1, kClosedDismissed = 2, kClosedByCall = 3 };

// GDBus checks incoming arguments against these signatures before OnMethodCall runs. The format
// strings in Notify, CloseNotification and Left therefore have to change together with this text,
// or g_variant_get would unpack the wrong types.
const char* const kIntrospection = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg direction="out" type="as"/></method>
    <method name="Notify">
      <arg direction="in" type="s" name="app_name"/>
      <arg direction="in" type="u" name="replaces_id"/>
      <arg direction="in" type="s" name="app_icon"/>
      <arg direction="in" type="s" name="summary"/>
      <arg direction="in" type="s" name="body"/>
      <arg direction="in" type="as" name="actions"/>
      <arg direction="in" type="a{sv}" name="hints"/>
      <arg direction="in" type="i" name="expire_timeout"/>
      <arg direction="out" type="u" name="id"/>
    </method>
    <method name="CloseNotification"><arg direction="in" type="u" name="id"/></method>
    <method name="GetServerInformation">
      <arg direction="out" type="s" name="name"/>
      <arg direction="out" type="s" name="vendor"/>
      <arg direction="out" type="s" name="version"/>
      <arg direction="out" type="s" name="spec_version"/>
    </method>
    <signal name="NotificationClosed"><arg type="u" name="id"/><arg type="u" name="reason"/></signal>
    <signal name="ActionInvoked"><arg type="u" name="id"/><arg type="s" name="action_key"/></signal>
  </interface>
</node>)";

// The program that owns the name now, for the message to the user.
std::string OwnerDescription(GDBusConnection* connection)
{
	// The call blocks the D-Bus thread, and Start with it, for at most 2000 ms. Errors are not
	// collected, because a failure only makes the sentence less exact.
	GVariant* owner = g_dbus_connection_call_sync(
	        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
	        "GetConnectionUnixProcessID", g_variant_new("(s)", kBusName), G_VARIANT_TYPE("(u)"),
	        G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
	if (owner == nullptr)
		return "another program";
	guint32 pid = 0;
	g_variant_get(owner, "(u)", &pid);
	g_variant_unref(owner);
	std::string name;
	// Extraction stops at white space, so only the first word of a process name that holds spaces
	// is used.
	std::ifstream(std::string("/proc/") + std::to_string(pid) + "/comm") >> name;
	return (name.empty() ? std::string("process") : name) + " (pid " + std::to_string(pid) + ")";
}

// Carries one NoticeLeft call into the D-Bus thread. It is allocated there and freed by the
// destroy callback of the posted source.
struct LeftNews {
	NotificationService* service;
	uint32 id;
	int32 reason;
	bool clicked;
};

} // namespace

NotificationService::NotificationService(Options options) : fOptions(std::move(options))
{
	g_mutex_init(&fStartLock);
	g_cond_init(&fStartChanged);
}

// Ends the D-Bus thread before freeing what it uses: loop, context, condition and lock must all
// outlive Run. When Start was never called there is no thread to join, and loop and context are
// still null.
NotificationService::~NotificationService()
{
	if (fThread.joinable()) {
		// The quit is posted as a source of the context rather than called from here, so it takes
		// effect inside the running loop. If Run has already returned, the source is not
		// dispatched and the join returns at once.
		g_main_context_invoke(
		        fContext,
		        [](gpointer loop) -> gboolean {
			        g_main_loop_quit(static_cast<GMainLoop*>(loop));
			        return G_SOURCE_REMOVE;
		        },
		        fLoop);
		fThread.join();
	}
	if (fLoop != nullptr)
		g_main_loop_unref(fLoop);
	if (fContext != nullptr)
		g_main_context_unref(fContext);
	g_cond_clear(&fStartChanged);
	g_mutex_clear(&fStartLock);
}

std::string NotificationService::MessageIDFor(uint32 id)
{
	return kMessageIDPrefix + std::to_string(id);
}

// The inverse of MessageIDFor: "freedesktop:42" gives 42. Anything else gives 0, which is never a
// notice id, so callers can take 0 as "not ours".
uint32 NotificationService::IdFromMessageID(const std::string& messageID)
{
	const size_t prefix = strlen(kMessageIDPrefix);
	// UINT32_MAX has ten digits, so longer numbers are refused here. Ten digits cannot overflow
	// the 64-bit sum below, which leaves the range check to the end: "freedesktop:4294967296"
	// passes this test and still returns 0.
	if (messageID.compare(0, prefix, kMessageIDPrefix) != 0 || messageID.size() == prefix ||
	    messageID.size() > prefix + 10)
		return 0;
	uint64_t id = 0;
	for (size_t i = prefix; i < messageID.size(); i++) {
		if (messageID[i] < '0' || messageID[i] > '9')
			return 0;
		id = id * 10 + uint64_t(messageID[i] - '0');
	}
	return id > UINT32_MAX ? 0 : uint32(id);
}

// Blocks until the D-Bus thread has either got the name or failed. Call it once per object:
// assigning to fThread while it is joinable would terminate the program. After an error the thread
// is still joined by the destructor.
status_t NotificationService::Start(std::string* why)
{
	// Context and loop exist before the thread starts, since Run uses both without a check.
	fContext = g_main_context_new();
	fLoop = g_main_loop_new(fContext, FALSE);
	fThread = std::thread([this] { Run(); });
	g_mutex_lock(&fStartLock);
	// The loop guards against spurious wake-ups and covers a result that was settled before this
	// thread got the lock.
	while (fStartState == 0)
		g_cond_wait(&fStartChanged, &fStartLock);
	const int state = fStartState;
	*why = fStartError;
	g_mutex_unlock(&fStartLock);
	return state > 0 ? B_OK : B_ERROR;
}

// Body of the D-Bus thread: connects, registers the object, asks for the name, then serves until
// the loop is quit. Each failure before the loop settles the start state, as Start would otherwise
// wait forever.
void NotificationService::Run()
{
	// GDBus delivers method calls and name callbacks to the context that is the thread's default
	// when they are registered. Without this push they would go to the global default context,
	// which this loop does not run.
	g_main_context_push_thread_default(fContext);
	// Only the first result counts; once the start state has left 0 it is not overwritten here.
	auto settle = [this](int state, std::string error) {
		g_mutex_lock(&fStartLock);
		if (fStartState == 0) {
			fStartState = state;
			fStartError = std::move(error);
			g_cond_broadcast(&fStartChanged);
		}
		g_mutex_unlock(&fStartLock);
	};

	GError* error = nullptr;
	fConnection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
	if (fConnection == nullptr) {
		settle(-1, std::string("cannot reach the session bus: ") + error->message);
		g_error_free(error);
		g_main_context_pop_thread_default(fContext);
		return;
	}
	// When the session's bus goes away the bridge ends, through the
	// application rather than an exit() in the middle of its threads.
	g_dbus_connection_set_exit_on_close(fConnection, FALSE);
	// The unary plus turns the captureless lambda into a plain function pointer, which G_CALLBACK
	// can cast.
	g_signal_connect(fConnection, "closed",
	                 G_CALLBACK(+[](GDBusConnection*, gboolean, GError*, gpointer self) {
		                 auto* service = static_cast<NotificationService*>(self);
		                 if (service->fOptions.nameLost)
			                 service->fOptions.nameLost();
	                 }),
	                 this);

	GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
	// The property handlers are null because the introspection text declares no properties.
	static const GDBusInterfaceVTable vtable = {OnMethodCall, nullptr, nullptr, {}};
	// The object is registered before the name is requested, so a client that calls as soon as the
	// name appears finds it served.
	fRegistration = g_dbus_connection_register_object(fConnection, kObjectPath,
	                                                  node->interfaces[0], &vtable, this,
	                                                  nullptr, &error);
	g_dbus_node_info_unref(node);
	if (fRegistration == 0) {
		settle(-1, std::string("cannot serve ") + kObjectPath + ": " + error->message);
		g_error_free(error);
	} else {
		// DO_NOT_QUEUE makes a taken name fail at once through OnNameLost instead of waiting in
		// line, which would leave Start blocked. ALLOW_REPLACEMENT lets a later daemon take the
		// name from this one.
		int flags = G_BUS_NAME_OWNER_FLAGS_ALLOW_REPLACEMENT | G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE;
		if (fOptions.replace)
			flags |= G_BUS_NAME_OWNER_FLAGS_REPLACE;
		fOwner = g_bus_own_name_on_connection(fConnection, kBusName,
		                                      static_cast<GBusNameOwnerFlags>(flags),
		                                      OnNameAcquired, OnNameLost, this, nullptr);
		g_main_loop_run(fLoop);
		g_bus_unown_name(fOwner);
		g_dbus_connection_unregister_object(fConnection, fRegistration);
	}
	// Replies and signals still queued are written out before the reference is given up.
	g_dbus_connection_flush_sync(fConnection, nullptr, nullptr);
	g_object_unref(fConnection);
	fConnection = nullptr;
	g_main_context_pop_thread_default(fContext);
}

void NotificationService::OnNameAcquired(GDBusConnection*, const gchar*, gpointer self)
{
	auto* service = static_cast<NotificationService*>(self);
	// Lets OnNameLost tell a later loss from a refusal at start. Only the D-Bus thread touches it,
	// so it needs no lock.
	service->fOwned = true;
	g_mutex_lock(&service->fStartLock);
	service->fStartState = 1;
	g_cond_broadcast(&service->fStartChanged);
	g_mutex_unlock(&service->fStartLock);
}

// Handles two situations: a name that was owned and is now lost, reported through nameLost, and a
// name that was never obtained, reported to the waiting Start.
void NotificationService::OnNameLost(GDBusConnection* connection, const gchar*, gpointer self)
{
	auto* service = static_cast<NotificationService*>(self);
	if (service->fOwned) {
		// Another daemon took the name over (it started with its own
		// "replace"): this bridge has nothing left to serve.
		service->fOwned = false;
		if (service->fOptions.nameLost)
			service->fOptions.nameLost();
		return;
	}
	std::string error;
	// GDBus passes a null connection when the connection itself is gone, so there is no bus left
	// to ask for the owner.
	if (connection == nullptr) {
		error = "lost the connection to the session bus";
	} else {
		error = std::string(kBusName) + " is owned by " + OwnerDescription(connection) +
		        (service->fOptions.replace ? ", which does not let it be replaced"
		                                   : "; start with --replace to take it over");
	}
	g_mutex_lock(&service->fStartLock);
	if (service->fStartState == 0) {
		service->fStartState = -1;
		service->fStartError = error;
		g_cond_broadcast(&service->fStartChanged);
	}
	g_mutex_unlock(&service->fStartLock);
	// Lets Run leave its loop and clean up, so the destructor's join can finish.
	g_main_loop_quit(service->fLoop);
}

void NotificationService::OnMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                       const gchar* method, GVariant* parameters,
                                       GDBusMethodInvocation* invocation, gpointer self)
{
	static_cast<NotificationService*>(self)->HandleCall(method, parameters, invocation);
}

// Each branch must answer the invocation exactly once, here or in the method it calls, or the
// client waits until its call times out.
void NotificationService::HandleCall(const gchar* method, GVariant* parameters,
                                     GDBusMethodInvocation* invocation)
{
	if (strcmp(method, "Notify") == 0) {
		Notify(parameters, invocation);
	} else if (strcmp(method, "CloseNotification") == 0) {
		CloseNotification(parameters, invocation);
	} else if (strcmp(method, "GetCapabilities") == 0) {
		// "persistence" is not among them: a notice that left is gone.
		const gchar* capabilities[] = {"actions", "body", "body-markup", "icon-static", nullptr};
		g_dbus_method_invocation_return_value(invocation,
		                                      g_variant_new("(^as)", capabilities));
	} else if (strcmp(method, "GetServerInformation") == 0) {
		g_dbus_method_invocation_return_value(
		        invocation, g_variant_new("(ssss)", "Bellwether", "Orrery", BELLWETHER_VERSION, "1.2"));
	} else {
		g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
		                                      "No method %s", method);
	}
}

// Unpacks the call, picks the id, sends the notice and answers with the id. Calls are handled one
// after another in the D-Bus thread, so a slow send also delays the calls behind it.
void NotificationService::Notify(GVariant* parameters, GDBusMethodInvocation* invocation)
{
	NotifyArguments arguments;
	const gchar *appName, *appIcon, *summary, *body;
	guint32 replacesId = 0;
	const gchar** actions = nullptr;
	GVariant* hints = nullptr;
	gint32 timeout = -1;
	// The "&s" strings point into the parameters. "^a&s" allocates only the array, hence g_free
	// and not g_strfreev; "@a{sv}" returns a new reference, released once the notice is built.
	g_variant_get(parameters, "(&su&s&s&s^a&s@a{sv}i)", &appName, &replacesId, &appIcon, &summary,
	              &body, &actions, &hints, &timeout);
	arguments.appName = appName;
	arguments.appIcon = appIcon;
	arguments.summary = summary;
	arguments.body = body;
	for (const gchar** action = actions; action != nullptr && *action != nullptr; action++)
		arguments.actions.push_back(*action);
	g_free(actions);
	arguments.hints = hints;
	arguments.expireTimeout = timeout;

	// A replacement keeps its id. An id this run never gave out is not
	// taken up: a later notice would get the same id and replace it.
	const uint32 id = replacesId != 0 && replacesId <= fLastId ? replacesId : ++fLastId;
	BMessage notice = NoticeFor(arguments, MessageIDFor(id), fOptions.leaveTarget, DesktopLookups());
	// arguments.hints only borrows this reference and must not be read from here on.
	g_variant_unref(hints);

	const status_t status = fServer.Send(&notice);
	if (status != B_OK) {
		g_dbus_method_invocation_return_error(
		        invocation, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "%s",
		        (std::string("The Bellwether server cannot be reached: ") + status_text(status))
		                .c_str());
		return;
	}
	// Recorded only after a successful send; a failed replacement leaves the older entry as it
	// was. News that the notice left cannot come too early, because Left runs in this same thread
	// after Notify returns.
	fNotices[id] = Notice{HasDefaultAction(arguments.actions)};
	g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
}

void NotificationService::CloseNotification(GVariant* parameters,
                                            GDBusMethodInvocation* invocation)
{
	guint32 id = 0;
	g_variant_get(parameters, "(u)", &id);
	// An id that is not shown is no error; the server's news of the
	// removal emits NotificationClosed(id, 3).
	if (fNotices.count(id) != 0) {
		// The entry stays in fNotices: Left ignores unknown ids, so erasing it here would suppress
		// the NotificationClosed signal.
		BMessage request(Bellwether::kRemoveNotices);
		request.AddString(Bellwether::kMessageIDField, MessageIDFor(id).c_str());
		fServer.Send(&request);
	}
	g_dbus_method_invocation_return_value(invocation, nullptr);
}

void NotificationService::NoticeLeft(const std::string& messageID, int32 reason, bool clicked)
{
	const uint32 id = IdFromMessageID(messageID);
	if (id == 0 || fContext == nullptr)
		return;
	// Called outside the D-Bus thread, this queues the news and returns without waiting, so
	// fNotices needs no lock.
	g_main_context_invoke_full(
	        fContext, G_PRIORITY_DEFAULT,
	        [](gpointer data) -> gboolean {
		        auto* news = static_cast<LeftNews*>(data);
		        news->service->Left(news->id, news->reason, news->clicked);
		        return G_SOURCE_REMOVE;
	        },
	        new LeftNews{this, id, reason, clicked},
	        [](gpointer data) { delete static_cast<LeftNews*>(data); });
}

// Forgets the notice and tells the clients. Erasing the entry means repeated news for one id emits
// nothing more.
void NotificationService::Left(uint32 id, int32 reason, bool clicked)
{
	auto it = fNotices.find(id);
	if (it == fNotices.end())
		return;
	const bool invokeDefault = it->second.hasDefaultAction && clicked;
	fNotices.erase(it);
	// The action goes out first, since a client may forget the id once it sees NotificationClosed.
	if (invokeDefault)
		Emit("ActionInvoked", g_variant_new("(us)", id, "default"));
	// Dismissed is the default, so a reason other than the two tested below is also reported as 2.
	uint32 closed = kClosedDismissed;
	if (reason == Bellwether::kLeftTimedOut)
		closed = kClosedExpired;
	else if (reason == Bellwether::kLeftRemoved)
		closed = kClosedByCall;
	Emit("NotificationClosed", g_variant_new("(uu)", id, closed));
}

// Takes over the floating reference of arguments on both paths, so callers pass a fresh
// g_variant_new and release nothing.
void NotificationService::Emit(const char* signal, GVariant* arguments)
{
	if (fConnection == nullptr) {
		// Sinking the floating reference and then dropping it frees the arguments that no signal
		// will consume.
		g_variant_unref(g_variant_ref_sink(arguments));
		return;
	}
	// The null destination broadcasts the signal to every client that listens, not just the one
	// that sent the notice.
	g_dbus_connection_emit_signal(fConnection, nullptr, kObjectPath, kInterface, signal, arguments,
	                              nullptr);
}

} // namespace notifyd
