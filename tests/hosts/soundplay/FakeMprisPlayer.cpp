/*
 * Puts a scripted media player on the session bus. Start runs a thread that connects, registers
 * the object, asks for the bus name and then serves property reads from its own main loop until
 * Stop ends it. The test's thread changes the stored properties and emits the signals itself, so
 * the property map is shared between both threads and guarded by a mutex. Start has to succeed
 * before anything is set or sent, because the signals go out over the connection it makes.
 */
#include "FakeMprisPlayer.h"

#include <future>

namespace sptest {

namespace {

// GDBus answers reads from this description: a property not declared here is refused before
// GetProperty is asked.
constexpr const char* kIntrospection =
	"<node><interface name='org.mpris.MediaPlayer2.Player'>"
	"<property name='PlaybackStatus' type='s' access='read'/>"
	"<property name='Rate' type='d' access='read'/>"
	"<property name='Metadata' type='a{sv}' access='read'/>"
	"<property name='Position' type='x' access='read'/>"
	"<signal name='Seeked'><arg name='Position' type='x'/></signal>"
	"</interface></node>";

}  // namespace

// Begins as a stopped player with empty metadata. Each new value is floating and is sunk, so the
// map holds a real reference that the destructor can drop.
FakeMprisPlayer::FakeMprisPlayer(std::string name) : fName(std::move(name))
{
	fProperties["PlaybackStatus"] = g_variant_ref_sink(g_variant_new_string("Stopped"));
	fProperties["Rate"] = g_variant_ref_sink(g_variant_new_double(1.0));
	fProperties["Metadata"] =
		g_variant_ref_sink(g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0));
	fProperties["Position"] = g_variant_ref_sink(g_variant_new_int64(0));
}

FakeMprisPlayer::~FakeMprisPlayer()
{
	// The thread must be gone before the values are released, since GetProperty may still be
	// reading them.
	Stop();
	for (auto& [name, value] : fProperties)
		g_variant_unref(value);
}

GVariant* FakeMprisPlayer::GetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
	const gchar* property, GError** error, gpointer data)
{
	FakeMprisPlayer* self = static_cast<FakeMprisPlayer*>(data);
	// Runs in the player's thread while the test may be replacing the same value in Set.
	std::lock_guard lock(self->fMutex);
	auto it = self->fProperties.find(property);
	if (it == self->fProperties.end()) {
		g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no %s", property);
		return nullptr;
	}
	// GDBus drops one reference to the returned value, so the map's own must not be handed out.
	return g_variant_ref(it->second);
}

bool FakeMprisPlayer::Start()
{
	std::promise<bool> owned;
	fContext = g_main_context_new();
	fLoop = g_main_loop_new(fContext, FALSE);
	fThread = std::thread([this, &owned] {
		// GDBus calls an object's handlers in the context that was the thread's default at
		// registration, so this comes before the object is registered.
		g_main_context_push_thread_default(fContext);
		gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
		// A private connection instead of the shared session one gives each player its own bus
		// identity, and closing it does not cut off other users of the bus in this process.
		fConnection = address ? g_dbus_connection_new_for_address_sync(address,
			static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
				G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
			nullptr, nullptr, nullptr) : nullptr;
		g_free(address);
		bool ok = false;
		if (fConnection) {
			GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
			static const GDBusInterfaceVTable vtable = {nullptr, GetProperty, nullptr, {}};
			g_dbus_connection_register_object(fConnection, "/org/mpris/MediaPlayer2",
				node->interfaces[0], &vtable, this, nullptr, nullptr);
			// Registration holds its own reference to the interface description.
			g_dbus_node_info_unref(node);
			GVariant* reply = g_dbus_connection_call_sync(fConnection, "org.freedesktop.DBus",
				"/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
				g_variant_new("(su)", BusName().c_str(), 4u /* DO_NOT_QUEUE */),
				G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
			if (reply) {
				guint32 result = 0;
				g_variant_get(reply, "(u)", &result);
				ok = result == 1;  // primary owner
				g_variant_unref(reply);
			}
		}
		// Told on failure too, because Start is blocked on it. The promise lives on Start's stack
		// and is not touched after this.
		owned.set_value(ok);
		// Runs even when the bus refused, so that Stop has the same loop to end in both cases.
		g_main_loop_run(fLoop);
		if (fConnection) {
			// Closing makes the bus release the name, which watchers see as the owner leaving.
			g_dbus_connection_close_sync(fConnection, nullptr, nullptr);
			g_object_unref(fConnection);
			fConnection = nullptr;
		}
		// Runs what the close left ready in the context before the context is given up.
		while (g_main_context_iteration(fContext, FALSE)) {
		}
		g_main_context_pop_thread_default(fContext);
	});
	return owned.get_future().get();
}

void FakeMprisPlayer::Stop()
{
	// Covers a player never started and a second call: join leaves the thread not joinable, so the
	// destructor may follow a test's own Stop.
	if (!fThread.joinable())
		return;
	// The quit is queued as a source and not called directly, because Start can return before the
	// loop runs. A quit before g_main_loop_run would be lost and the join would wait forever; a
	// queued source waits for the loop.
	GSource* source = g_idle_source_new();
	g_source_set_callback(
		source,
		[](gpointer loop) {
			g_main_loop_quit(static_cast<GMainLoop*>(loop));
			return G_SOURCE_REMOVE;
		},
		fLoop, nullptr);
	g_source_attach(source, fContext);
	g_source_unref(source);
	fThread.join();
	g_main_loop_unref(fLoop);
	g_main_context_unref(fContext);
}

void FakeMprisPlayer::Set(const char* property, GVariant* value)
{
	// The value goes both into the map and into the signal, so a floating reference is made a real
	// one before either takes its share.
	g_variant_ref_sink(value);
	{
		std::lock_guard lock(fMutex);
		GVariant*& slot = fProperties[property];
		// The slot is null when the property was not set before.
		if (slot)
			g_variant_unref(slot);
		slot = g_variant_ref(value);
	}
	GVariantBuilder changed;
	g_variant_builder_init(&changed, G_VARIANT_TYPE_VARDICT);
	g_variant_builder_add(&changed, "{sv}", property, value);
	g_variant_unref(value);
	// Stored first and announced after, so a listener that reads the property on the signal gets
	// the new value. The lock is already released, so such a read does not wait for the send.
	SendChanged(g_variant_builder_end(&changed));
}

void FakeMprisPlayer::SendChanged(GVariant* changed)
{
	GVariantBuilder tuple;
	g_variant_builder_init(&tuple, G_VARIANT_TYPE_TUPLE);
	g_variant_builder_add(&tuple, "s", "org.mpris.MediaPlayer2.Player");
	// Added as it is: a string here makes the signal's body (ssas) instead of (sa{sv}as).
	g_variant_builder_add_value(&tuple, changed);
	g_variant_builder_add_value(&tuple, g_variant_new_array(G_VARIANT_TYPE_STRING, nullptr, 0));
	g_dbus_connection_emit_signal(fConnection, nullptr, "/org/mpris/MediaPlayer2",
		"org.freedesktop.DBus.Properties", "PropertiesChanged", g_variant_builder_end(&tuple),
		nullptr);
	// Waits until the signal is written out, so it is on its way before the test goes on.
	g_dbus_connection_flush_sync(fConnection, nullptr, nullptr);
}

void FakeMprisPlayer::SendSeeked(long long positionUs)
{
	{
		std::lock_guard lock(fMutex);
		// The constructor filled this entry and nothing removes it, so it is not null. The new
		// position is told by Seeked alone, without PropertiesChanged.
		g_variant_unref(fProperties["Position"]);
		fProperties["Position"] = g_variant_ref_sink(g_variant_new_int64(positionUs));
	}
	// The cast gives the variable argument exactly the 64-bit type that "x" reads.
	SendSeekedWith(g_variant_new("(x)", static_cast<gint64>(positionUs)));
}

// The parameters must be a tuple even for one value, such as "(s)" for a single string.
void FakeMprisPlayer::SendSeekedWith(GVariant* parameters)
{
	g_dbus_connection_emit_signal(fConnection, nullptr, "/org/mpris/MediaPlayer2",
		"org.mpris.MediaPlayer2.Player", "Seeked", parameters, nullptr);
	g_dbus_connection_flush_sync(fConnection, nullptr, nullptr);
}

}  // namespace sptest
