// Installing the bridge: `cmake --install` puts bellwether-notifyd on the
// prefix's path and a D-Bus service file naming it in the prefix's
// share/dbus-1/services, and a session bus that reads that folder starts
// the installed bridge for the first notice.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "PrivateBus.h"
#include "ServerProcess.h"
#include "TestEnvironment.h"

namespace {

using kit::test::ReadFile;

TEST(NotifydInstall, TheServiceFileStartsTheInstalledBridge)
{
	const std::string prefix = kit::test::PrivateRoot() + "/prefix";
	bwtest::Process install("/usr/bin/cmake",
	                        {"--install", kit::test::BinaryDir(), "--prefix", prefix});
	ASSERT_EQ(install.Wait(120), 0) << install.Output() << install.Errors();

	const std::string program = prefix + "/bin/bellwether-notifyd";
	EXPECT_EQ(access(program.c_str(), X_OK), 0);
	const std::string services = prefix + "/share/dbus-1/services";
	EXPECT_EQ(ReadFile(services + "/org.freedesktop.Notifications.service"),
	          "[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=" + program + "\n");

	bwtest::PrivateBus bus(false, services);
	ASSERT_TRUE(bus.IsUp()) << bus.Error();
	std::string error;
	GVariant* information = bus.Call("GetServerInformation", nullptr, &error);
	ASSERT_NE(information, nullptr) << error << bus.SessionErrors();
	g_variant_unref(information);
	// The bus started the installed program, not the build's.
	GVariant* owner = g_dbus_connection_call_sync(
	        bus.Connection(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
	        "org.freedesktop.DBus", "GetConnectionUnixProcessID",
	        g_variant_new("(s)", "org.freedesktop.Notifications"), G_VARIANT_TYPE("(u)"),
	        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
	ASSERT_NE(owner, nullptr);
	guint32 pid = 0;
	g_variant_get(owner, "(u)", &pid);
	g_variant_unref(owner);
	char executable[4096] = {};
	ASSERT_GT(readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), executable,
	                   sizeof executable - 1),
	          0);
	EXPECT_EQ(std::string(executable), program);
}

} // namespace
