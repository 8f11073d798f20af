/*
 * Keeps a table of the MPRIS players on the session bus and tells a callback about the one it
 * follows. A thread of its own subscribes to signals, lists the players already there and then
 * runs a GLib loop; signal handlers update the table and end in Report, which picks the player and
 * calls back only when the state differs from the last report. Start returns after the first
 * report or a failed connection, and Stop ends the loop and joins the thread.
 */
#include "MprisFollower.h"

#include <gio/gio.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <future>
#include <map>
#include <vector>

#include <Clock.h>

namespace {

constexpr const char* kMprisPrefix = "org.mpris.MediaPlayer2";
constexpr const char* kMprisPath = "/org/mpris/MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr int kCallTimeoutMs = 1000;  // a player that takes longer is skipped

struct VariantUnref {
	void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// Some players send the position as another number type.
bool MicrosecondsOf(GVariant* value, long long* us)
{
	double v;
	if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT64))
		v = static_cast<double>(g_variant_get_int64(value));
	else if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT64))
		v = static_cast<double>(g_variant_get_uint64(value));
	else if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32))
		v = g_variant_get_int32(value);
	else if (g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE))
		v = g_variant_get_double(value);
	else
		return false;
	// NaN and infinity have no integer value, so they are refused. Other values are clamped: -5
	// becomes 0, and the upper limit of 1e15 is below 2^53, where a double still holds whole
	// microseconds exactly.
	if (!std::isfinite(v))
		return false;
	*us = static_cast<long long>(std::clamp(v, 0.0, 1e15));
	return true;
}

}  // namespace

// Accepts the full bus name, the name without the MPRIS prefix, or that name followed by an
// instance suffix. "vlc" matches "org.mpris.MediaPlayer2.vlc" and
// "org.mpris.MediaPlayer2.vlc.instance7", but not "org.mpris.MediaPlayer2.vlcfoo", because the
// added dot must follow.
bool MatchesPlayerName(const std::string& busName, const std::string& playerName)
{
	if (busName == playerName)
		return true;
	const std::string name = std::string(kMprisPrefix) + "." + playerName;
	return busName == name || busName.rfind(name + ".", 0) == 0;
}

// The follower's state and the code that runs on its thread. There is no lock: the constructor
// fills in the name, callback, context and loop before the thread exists, and the thread alone
// touches the player table afterwards. The callback runs on this thread too.
struct MprisFollower::Private {
	struct Player {
		std::string owner;  // unique bus name, which signals come from
		uint64 order = 0;   // discovery order, for "the first one playing"
		std::string status; // "Playing", "Paused", "Stopped"
		double rate = 1.0;
		TrackMetadata track;
		// The position as last received, with the clock time at which it was applied. The two are
		// set together, so that a reader can estimate the position between updates.
		long long positionUs = 0;
		bigtime_t positionTime = 0;
	};

	std::string playerName;
	Callback callback;
	GMainContext* context = nullptr;
	GMainLoop* loop = nullptr;
	GDBusConnection* bus = nullptr;
	std::vector<guint> subscriptions;
	std::map<std::string, Player> players;  // by well-known name; D-Bus thread only
	uint64 nextOrder = 0;
	// A key into `players`, not a pointer, so it may name a player that has just been erased;
	// Choose then settles on another.
	std::string followed;
	PlayerState reported;
	// Lets the first report through even when no player is there and the state equals the default
	// one.
	bool reportedOnce = false;

	bool Wanted(const std::string& name) const
	{
		if (name.rfind(std::string(kMprisPrefix) + ".", 0) != 0)
			return false;
		return playerName.empty() || MatchesPlayerName(name, playerName);
	}

	// Blocks the D-Bus thread for up to kCallTimeoutMs. An error, a timeout or a reply of another
	// type gives an empty pointer, which callers take as nothing to read. A floating `parameters`
	// is consumed by the call.
	VariantPtr Call(const std::string& destination, const char* path, const char* interface,
		const char* method, GVariant* parameters, const char* replyType)
	{
		GError* error = nullptr;
		GVariant* reply = g_dbus_connection_call_sync(bus, destination.c_str(), path, interface,
			method, parameters, G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NO_AUTO_START,
			kCallTimeoutMs, nullptr, &error);
		if (error)
			g_error_free(error);
		return VariantPtr(reply);
	}

	// Updates one field from one property. Unknown names, and a status, rate or position of an
	// unusable type, leave the old value in place.
	void ApplyProperty(Player& player, const char* name, GVariant* value)
	{
		const std::string property = name;
		if (property == "PlaybackStatus" && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
			player.status = g_variant_get_string(value, nullptr);
		} else if (property == "Rate" && g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE)) {
			const double rate = g_variant_get_double(value);
			// A rate that is not finite or lies outside 0 to 1000 counts as normal speed: -1 gives
			// 1.0, while 0 is kept.
			player.rate = std::isfinite(rate) && rate >= 0 && rate <= 1000 ? rate : 1.0;
		} else if (property == "Metadata") {
			player.track = ParseMetadata(value);
		} else if (property == "Position") {
			long long us;
			if (MicrosecondsOf(value, &us)) {
				player.positionUs = us;
				player.positionTime = kit::CurrentClock().Now();
			}
		}
	}

	void ApplyProperties(Player& player, GVariant* dictionary)
	{
		GVariantIter iter;
		g_variant_iter_init(&iter, dictionary);
		const gchar* name;
		GVariant* value;
		while (g_variant_iter_next(&iter, "{&sv}", &name, &value)) {
			ApplyProperty(player, name, value);
			// "{&sv}" lends the name from the dictionary but gives a new reference to the value,
			// which is dropped here.
			g_variant_unref(value);
		}
	}

	void ReadPosition(const std::string& name, Player& player)
	{
		VariantPtr reply = Call(name, kMprisPath, "org.freedesktop.DBus.Properties", "Get",
			g_variant_new("(ss)", kPlayerInterface, "Position"), "(v)");
		if (!reply)
			return;
		// The reply is a tuple around a variant around the number, so it takes two steps to
		// unwrap: child 0 is the box, and its content has the type MicrosecondsOf tests.
		VariantPtr value(g_variant_get_child_value(reply.get(), 0));
		VariantPtr inner(g_variant_get_variant(value.get()));
		ApplyProperty(player, "Position", inner.get());
	}

	// Properties missing from the reply keep their old values, and a failed call changes nothing.
	void ReadAll(const std::string& name, Player& player)
	{
		VariantPtr reply = Call(name, kMprisPath, "org.freedesktop.DBus.Properties", "GetAll",
			g_variant_new("(s)", kPlayerInterface), "(a{sv})");
		if (!reply)
			return;
		VariantPtr dictionary(g_variant_get_child_value(reply.get(), 0));
		ApplyProperties(player, dictionary.get());
	}

	void AddPlayer(const std::string& name, const std::string& owner)
	{
		Player& player = players[name];
		player.owner = owner;
		// Numbers are not reused, so a player that leaves and returns goes behind those that
		// stayed.
		player.order = nextOrder++;
		// A player that does not answer stays in the table with an empty status, and later signals
		// can still fill it in.
		ReadAll(name, player);
	}

	// Signals carry the sender's unique name, such as ":1.42", while the table is keyed by
	// well-known names, hence the search. When one connection owns several wanted names, the first
	// in name order is returned.
	Player* PlayerByOwner(const char* owner, std::string* name)
	{
		for (auto& [busName, player] : players) {
			if (player.owner == owner) {
				*name = busName;
				return &player;
			}
		}
		return nullptr;
	}

	// Picks whom to follow, changing as seldom as possible. With A paused and followed, B starting
	// to play takes over; A playing again does not take it back while B plays; and once both are
	// paused, B stays.
	void Choose()
	{
		auto playing = [](const Player& p) { return p.status == "Playing"; };
		auto current = players.find(followed);
		if (current != players.end() && playing(current->second))
			return;
		const Player* best = nullptr;
		std::string bestName;
		for (auto& [name, player] : players) {
			if (playing(player) && (best == nullptr || player.order < best->order)) {
				best = &player;
				bestName = name;
			}
		}
		if (best != nullptr) {
			followed = bestName;
			return;
		}
		if (current != players.end())
			return;  // paused or stopped: still the one followed
		// The followed player is gone and none is playing, so the one discovered earliest is
		// taken, or none when the table is empty.
		followed.clear();
		for (auto& [name, player] : players) {
			if (best == nullptr || player.order < best->order) {
				best = &player;
				followed = name;
			}
		}
	}

	void Report()
	{
		Choose();
		PlayerState state;
		// After Choose this finds nothing only when the table is empty; the default state then
		// says that no player is present.
		auto it = players.find(followed);
		if (it != players.end()) {
			const Player& player = it->second;
			state.present = true;
			state.playing = player.status == "Playing";
			state.busName = it->first;
			state.track = player.track;
			state.positionUs = player.positionUs;
			state.positionTime = player.positionTime;
			state.rate = player.rate;
		}
		if (reportedOnce && state == reported)
			return;
		// Remembered before the callback runs, so the next comparison is against what was last
		// handed out.
		reported = state;
		reportedOnce = true;
		callback(state);
	}

	void OnNameOwnerChanged(GVariant* parameters)
	{
		// g_variant_get needs a value that fits its format string, so the type is checked before
		// unpacking.
		if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sss)")))
			return;
		const gchar *name, *oldOwner, *newOwner;
		g_variant_get(parameters, "(&s&s&s)", &name, &oldOwner, &newOwner);
		if (!Wanted(name))
			return;
		// Erased even when the name only changes hands, so that the new owner does not inherit the
		// old one's track or position. An empty new owner means the name has left the bus.
		players.erase(name);
		if (*newOwner != '\0')
			AddPlayer(name, newOwner);
		Report();
	}

	void OnPropertiesChanged(const char* sender, GVariant* parameters)
	{
		if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)")))
			return;
		std::string name;
		Player* player = PlayerByOwner(sender, &name);
		if (player == nullptr)
			return;
		const gchar* interface;
		GVariant* changed;
		GVariantIter* invalidated;
		// '&' borrows the string from `parameters`, '@' takes a reference to the dictionary and
		// "as" allocates an iterator; the last two are released at the end.
		g_variant_get(parameters, "(&s@a{sv}as)", &interface, &changed, &invalidated);
		if (std::string(interface) == kPlayerInterface) {
			ApplyProperties(*player, changed);
			const bool anyInvalidated = g_variant_iter_n_children(invalidated) > 0;
			// Invalidated properties come as names without values, so the values have to be
			// fetched.
			if (anyInvalidated)
				ReadAll(name, *player);
			// A new status, rate or track moves the base of the estimate.
			ReadPosition(name, *player);
		}
		g_variant_unref(changed);
		g_variant_iter_free(invalidated);
		Report();
	}

	void OnSeeked(const char* sender, GVariant* parameters)
	{
		std::string name;
		Player* player = PlayerByOwner(sender, &name);
		if (player == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(x)")))
			return;
		VariantPtr value(g_variant_get_child_value(parameters, 0));
		// The signal carries the new position itself, so no call to the player is needed.
		ApplyProperty(*player, "Position", value.get());
		Report();
	}

	// GDBus takes a plain function, so the object comes back through `data`, which Subscribe sets
	// to `this`.
	static void Signal(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
		const gchar* member, GVariant* parameters, gpointer data)
	{
		Private* self = static_cast<Private*>(data);
		const std::string signal = member;
		if (signal == "NameOwnerChanged")
			self->OnNameOwnerChanged(parameters);
		else if (signal == "PropertiesChanged" && sender != nullptr)
			self->OnPropertiesChanged(sender, parameters);
		else if (signal == "Seeked" && sender != nullptr)
			self->OnSeeked(sender, parameters);
	}

	void Subscribe()
	{
		// The namespace flag limits this to names equal to or below the MPRIS prefix, so other
		// programs joining or leaving the bus cause no call.
		subscriptions.push_back(g_dbus_connection_signal_subscribe(bus, "org.freedesktop.DBus",
			"org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus", kMprisPrefix,
			G_DBUS_SIGNAL_FLAGS_MATCH_ARG0_NAMESPACE, Signal, this, nullptr));
		// A null sender matches players that appear later as well. The last string filters on the
		// first argument, the interface whose properties changed.
		subscriptions.push_back(g_dbus_connection_signal_subscribe(bus, nullptr,
			"org.freedesktop.DBus.Properties", "PropertiesChanged", kMprisPath, kPlayerInterface,
			G_DBUS_SIGNAL_FLAGS_NONE, Signal, this, nullptr));
		subscriptions.push_back(g_dbus_connection_signal_subscribe(bus, nullptr, kPlayerInterface,
			"Seeked", kMprisPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, Signal, this, nullptr));
	}

	void ListPlayers()
	{
		VariantPtr reply = Call("org.freedesktop.DBus", "/org/freedesktop/DBus",
			"org.freedesktop.DBus", "ListNames", nullptr, "(as)");
		if (!reply)
			return;
		GVariantIter* names;
		g_variant_get(reply.get(), "(as)", &names);
		const gchar* name;
		while (g_variant_iter_next(names, "&s", &name)) {
			if (!Wanted(name))
				continue;
			// A player can leave between the two calls; there is then no owner to record and it is
			// skipped.
			VariantPtr owner = Call("org.freedesktop.DBus", "/org/freedesktop/DBus",
				"org.freedesktop.DBus", "GetNameOwner", g_variant_new("(s)", name), "(s)");
			if (owner) {
				const gchar* unique;
				g_variant_get(owner.get(), "(&s)", &unique);
				AddPlayer(name, unique);
			}
		}
		g_variant_iter_free(names);
	}

	// The thread: connect, subscribe, read who is there, then follow the
	// signals until Stop.
	void Run(std::promise<bool>& started)
	{
		// GDBus delivers signals to the context that is the thread's default at subscription, so
		// this must come before Subscribe for the loop below to receive them.
		g_main_context_push_thread_default(context);
		GError* error = nullptr;
		bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
		if (bus == nullptr) {
			fprintf(stderr, "soundplay_host: no session D-Bus: %s\n",
				error ? error->message : "unknown error");
			if (error)
				g_error_free(error);
			g_main_context_pop_thread_default(context);
			started.set_value(false);
			return;
		}
		// Subscribing before listing leaves no gap: a player that appears in between is still
		// announced by a queued signal, and if it was listed too, its entry is simply replaced.
		Subscribe();
		ListPlayers();
		// The first callback finishes before Start returns, so Start's caller must not hold a lock
		// that the callback needs.
		Report();
		started.set_value(true);
		g_main_loop_run(loop);
		for (guint id : subscriptions)
			g_dbus_connection_signal_unsubscribe(bus, id);
		subscriptions.clear();
		g_object_unref(bus);
		bus = nullptr;
		// Signals already queued for this context are dropped with it.
		while (g_main_context_iteration(context, FALSE)) {
		}
		g_main_context_pop_thread_default(context);
	}
};

MprisFollower::MprisFollower(std::string playerName, Callback callback)
	: fPrivate(std::make_unique<Private>())
{
	fPrivate->playerName = std::move(playerName);
	fPrivate->callback = std::move(callback);
	fPrivate->context = g_main_context_new();
	fPrivate->loop = g_main_loop_new(fPrivate->context, FALSE);
}

MprisFollower::~MprisFollower()
{
	// The thread uses the loop and the context, so it must have ended before they are released.
	Stop();
	g_main_loop_unref(fPrivate->loop);
	g_main_context_unref(fPrivate->context);
}

bool MprisFollower::Start()
{
	// Already running: a second call changes nothing and counts as success.
	if (fThread.joinable())
		return true;
	std::promise<bool> started;
	std::future<bool> result = started.get_future();
	// The thread borrows the promise from this stack frame, which waits in get() until the result
	// is set.
	fThread = std::thread([this, &started] { fPrivate->Run(started); });
	if (result.get())
		return true;
	// Joining leaves fThread empty, so Start can be tried again and the destructor has nothing to
	// stop.
	fThread.join();
	return false;
}

// Does nothing when no thread runs. It must not be called from the callback, which runs on the
// very thread joined here.
void MprisFollower::Stop()
{
	if (!fThread.joinable())
		return;
	// Quit from inside the loop, so that a loop not yet running cannot miss it.
	GSource* source = g_idle_source_new();
	g_source_set_callback(
		source,
		[](gpointer loop) {
			g_main_loop_quit(static_cast<GMainLoop*>(loop));
			return G_SOURCE_REMOVE;
		},
		fPrivate->loop, nullptr);
	g_source_attach(source, fPrivate->context);
	// The context keeps its own reference to the attached source.
	g_source_unref(source);
	fThread.join();
}
