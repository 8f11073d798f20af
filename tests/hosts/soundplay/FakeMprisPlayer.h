// A media player for the follower's tests: it owns an MPRIS name on the
// session bus (org.mpris.MediaPlayer2.<name>) over its own connection,
// answers property reads from what the test set, and announces each change
// with PropertiesChanged, as real players do. The test may also send
// signals with values that no well-behaved player sends.
//
// Threads: the player's connection is served by a thread of its own; the
// test calls every method from its thread.
#pragma once

#include <gio/gio.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace sptest {

class FakeMprisPlayer {
public:
	explicit FakeMprisPlayer(std::string name);
	~FakeMprisPlayer();  // leaves the bus

	// Owns the name; false when the bus refused.
	bool Start();
	// Leaves the bus (the name's owner goes away).
	void Stop();

	// Sets a property of org.mpris.MediaPlayer2.Player (taking `value`,
	// floating or not) and announces it.
	void Set(const char* property, GVariant* value);
	// Sends PropertiesChanged with `changed` (a{sv} or anything else) as it is.
	void SendChanged(GVariant* changed);
	void SendSeeked(long long positionUs);
	// A Seeked signal with other arguments.
	void SendSeekedWith(GVariant* parameters);

	std::string BusName() const { return "org.mpris.MediaPlayer2." + fName; }

private:
	static GVariant* GetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
		const gchar* property, GError** error, gpointer data);

	std::string fName;
	GMainContext* fContext = nullptr;
	GMainLoop* fLoop = nullptr;
	GDBusConnection* fConnection = nullptr;
	std::thread fThread;
	std::mutex fMutex;
	std::map<std::string, GVariant*> fProperties;  // owned references
};

}  // namespace sptest
