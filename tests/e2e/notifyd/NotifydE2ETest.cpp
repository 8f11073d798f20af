// bellwether-notifyd as a session runs it: a private session bus
// (dbus-run-session) that starts the bridge from its service file, the
// bridge starting the Bellwether server through the roster on the headless
// display (or under Xvfb for clicks), and real clients: notify-send, gdbus,
// dbus-monitor, and this process's own GDBus calls for what a shell cannot
// send. The server is looked at with hey.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ImageFixtures.h"
#include "PrivateBus.h"
#include "ServerProcess.h"
#include "TestEnvironment.h"
#include "XvfbServer.h"

namespace fs = std::filesystem;
using bwtest::PrivateBus;
using bwtest::Process;

namespace {

const char* const kServer = "application/x-vnd.orrery.Bellwether";

// Runs a program to its end; its standard output.
std::string Output(const std::string& program, const std::vector<std::string>& args,
                   int* status = nullptr)
{
	Process process(program, args);
	const int code = process.Wait(30.0);
	if (status != nullptr)
		*status = code;
	return process.Output();
}

std::string Hey(const std::vector<std::string>& args)
{
	std::vector<std::string> all{kServer};
	all.insert(all.end(), args.begin(), args.end());
	return Output(kit::test::BinaryDir() + "/kit/tools/hey/hey", all);
}

int CountNotices()
{
	const std::string out = Hey({"count", "message"});
	const size_t at = out.find("result = int32(");
	return at == std::string::npos ? -1 : std::stoi(out.substr(at + 15));
}

// A string property of the notice at `index` (0 the earliest).
std::string NoticeText(const char* property, int index)
{
	const std::string out = Hey({"get", property, "of", "message", std::to_string(index)});
	const size_t at = out.find("result = string(\"");
	if (at == std::string::npos)
		return "<none>";
	return out.substr(at + 17, out.find("\")\n", at) - at - 17);
}

// Notify returns once the bridge has passed the notice on; the server shows
// it a moment later.
bool WaitForCount(int count, double seconds = 20.0)
{
	return bwtest::WaitUntilTrue([&] { return CountNotices() == count; }, seconds);
}

bool NoticeHasIcon(int index)
{
	return Hey({"get", "icon", "of", "message", std::to_string(index)}).find("result = ") !=
	       std::string::npos;
}

std::vector<std::string> NotifySend(const std::vector<std::string>& args, int* status = nullptr)
{
	std::vector<std::string> all{"--print-id"};
	all.insert(all.end(), args.begin(), args.end());
	std::string out = Output("/usr/bin/notify-send", all, status);
	std::vector<std::string> lines;
	for (size_t start = 0; start < out.size();) {
		size_t end = out.find('\n', start);
		if (end == std::string::npos)
			end = out.size();
		lines.push_back(out.substr(start, end - start));
		start = end + 1;
	}
	return lines;
}

std::string Gdbus(const std::vector<std::string>& methodAndArgs, int* status = nullptr)
{
	std::vector<std::string> all{"call", "--session", "--dest", "org.freedesktop.Notifications",
	                             "--object-path", "/org/freedesktop/Notifications", "--method"};
	all.push_back("org.freedesktop.Notifications." + methodAndArgs[0]);
	all.insert(all.end(), methodAndArgs.begin() + 1, methodAndArgs.end());
	return Output("/usr/bin/gdbus", all, status);
}

class Notifyd : public testing::Test {
protected:
	void SetUp() override
	{
		setenv("KIT_SNAPSHOT", (kit::test::PrivateRoot() + "/snapshot.png").c_str(), 1);
		// An icon theme of the test's own, with one named icon, and a picture.
		const std::string theme = std::string(getenv("XDG_DATA_HOME")) + "/icons/E2ETheme";
		fs::create_directories(theme + "/48x48/apps");
		kit::test::WriteFile(theme + "/index.theme",
		                     std::string("[Icon Theme]\nName=E2ETheme\nDirectories=48x48/apps\n\n"
		                                 "[48x48/apps]\nSize=48\nType=Fixed\n"));
		kit::test::WriteFile(theme + "/48x48/apps/e2e-icon.png",
		                     kit::test::EncodePng(kit::test::Quadrants(48, 48)));
		setenv("KIT_ICON_THEME", "E2ETheme", 1);
		fPicture = kit::test::PrivateRoot() + "/picture.png";
		kit::test::WriteFile(fPicture, kit::test::EncodePng(kit::test::Quadrants(32, 32)));
	}

	std::string fPicture;
};

TEST_F(Notifyd, TheFirstCallStartsTheBridgeWhichStartsTheServer)
{
	PrivateBus bus;
	ASSERT_TRUE(bus.IsUp()) << bus.Error();
	EXPECT_EQ(Gdbus({"GetServerInformation"}),
	          "('Bellwether', 'Orrery', '" BELLWETHER_VERSION "', '1.2')\n");
	EXPECT_EQ(Gdbus({"GetCapabilities"}), "(['actions', 'body', 'body-markup', 'icon-static'],)\n");

	EXPECT_EQ(NotifySend({"Hello", "<b>Bold</b> &amp; plain"}), (std::vector<std::string>{"1"}));
	ASSERT_TRUE(WaitForCount(1));
	EXPECT_EQ(NoticeText("title", 0), "Hello");
	EXPECT_EQ(NoticeText("content", 0), "Bold & plain");
	EXPECT_EQ(NoticeText("apptitle", 0), "notify-send");
	// The headless display writes its picture from a thread of its own.
	EXPECT_TRUE(bwtest::WaitUntilFile(kit::test::PrivateRoot() + "/snapshot.png"));
}

TEST_F(Notifyd, NotifySendOptionsReachTheNotice)
{
	PrivateBus bus;
	ASSERT_TRUE(bus.IsUp()) << bus.Error();
	struct Case {
		std::vector<std::string> options;
		bool icon;
	} cases[] = {
	        {{"-i", "e2e-icon"}, true},
	        {{"-i", fPicture}, true},
	        {{"-i", "file://" + fPicture}, true},
	        {{"-i", "no-such-icon"}, false},
	        {{"-i", "/no/such/picture.png"}, false},
	        {{"-u", "critical"}, false},
	        {{"-u", "low", "-h", "int:value:40"}, false},
	        {{"-h", "string:image-path:" + fPicture}, true},
	        {{"-h", "string:desktop-entry:nothing", "-a", "Given"}, false},
	};
	int index = 0;
	for (const Case& c : cases) {
		std::vector<std::string> args = c.options;
		const std::string title = "notice " + std::to_string(index);
		args.push_back(title);
		args.push_back("body");
		SCOPED_TRACE(title);
		int status = -1;
		const std::vector<std::string> out = NotifySend(args, &status);
		EXPECT_EQ(status, 0);
		EXPECT_EQ(out, (std::vector<std::string>{std::to_string(index + 1)}));
		ASSERT_TRUE(WaitForCount(index + 1));
		EXPECT_EQ(NoticeText("title", index), title);
		EXPECT_EQ(NoticeHasIcon(index), c.icon);
		index++;
	}
	EXPECT_EQ(NoticeText("apptitle", index - 1), "Given");
	EXPECT_EQ(CountNotices(), index);
}

TEST_F(Notifyd, ReplacementKeepsItsIdAndItsPlaceInTheCount)
{
	PrivateBus bus;
	ASSERT_TRUE(bus.IsUp()) << bus.Error();
	EXPECT_EQ(NotifySend({"Other", "stays"}), (std::vector<std::string>{"1"}));
	EXPECT_EQ(NotifySend({"-h", "int:value:10", "Copying", "10 %"}),
	          (std::vector<std::string>{"2"}));
	EXPECT_EQ(NotifySend({"-r", "2", "-h", "int:value:70", "Copying", "70 %"}),
	          (std::vector<std::string>{"2"}));
	ASSERT_TRUE(bwtest::WaitUntilTrue([] { return NoticeText("content", 1) == "70 %"; }))
	        << NoticeText("content", 0) << "|" << NoticeText("content", 1) << "|" << CountNotices();
	EXPECT_EQ(CountNotices(), 2);
	// An id this run never gave out is not taken: a new one is.
	EXPECT_EQ(NotifySend({"-r", "99", "Fresh", "x"}), (std::vector<std::string>{"3"}));
	EXPECT_TRUE(WaitForCount(3));
	// A replaced notice does not close.
	EXPECT_TRUE(bus.Signals().empty());
}

TEST_F(Notifyd, ClosedSignalsCarryTheirReasons)
{
	PrivateBus bus;
	ASSERT_TRUE(bus.IsUp()) << bus.Error();
	NotifySend({"Start", "the bridge"});
	Process monitor("/usr/bin/dbus-monitor",
	                {"--session", "type='signal',interface='org.freedesktop.Notifications'"});
	// The monitor is listening once it has printed its own NameAcquired.
	ASSERT_TRUE(bwtest::WaitUntilTrue([&] { return monitor.Output().find("NameLost") !=
	                                               std::string::npos; }));

	const std::vector<std::string> timed = NotifySend({"-t", "1000", "Short", "one second"});
	ASSERT_EQ(timed.size(), 1u);
	EXPECT_TRUE(bus.WaitForSignal("NotificationClosed " + timed[0] + " 1"));

	const std::vector<std::string> closed = NotifySend({"Closed", "by call"});
	ASSERT_EQ(closed.size(), 1u);
	int status = -1;
	EXPECT_EQ(Gdbus({"CloseNotification", closed[0]}, &status), "()\n");
	EXPECT_EQ(status, 0);
	EXPECT_TRUE(bus.WaitForSignal("NotificationClosed " + closed[0] + " 3"));
	EXPECT_TRUE(WaitForCount(1));
	// Unknown and already closed ids are no error and close nothing.
	EXPECT_EQ(Gdbus({"CloseNotification", "777"}, &status), "()\n");
	EXPECT_EQ(Gdbus({"CloseNotification", closed[0]}, &status), "()\n");
	EXPECT_EQ(status, 0);
	EXPECT_EQ(CountNotices(), 1);

	// What dbus-monitor saw: each closing once, with its reason.
	const std::string expected[] = {"uint32 " + timed[0] + "\n   uint32 1",
	                                "uint32 " + closed[0] + "\n   uint32 3"};
	for (const std::string& text : expected) {
		SCOPED_TRACE(text);
		EXPECT_TRUE(bwtest::WaitUntilTrue(
		        [&] { return monitor.Output().find(text) != std::string::npos; }));
	}
	EXPECT_EQ(bus.Signals(), (std::vector<std::string>{"NotificationClosed " + timed[0] + " 1",
	                                                   "NotificationClosed " + closed[0] + " 3"}));
}

TEST_F(Notifyd, BadInputGetsAClearErrorOrASaneNotice)
{
	PrivateBus bus;
	ASSERT_TRUE(bus.IsUp()) << bus.Error();
	std::string error;

	// Arguments of the wrong types: refused by the interface's signature.
	EXPECT_EQ(bus.Call("Notify", g_variant_new("(ss)", "a", "b"), &error), nullptr);
	EXPECT_NE(error.find("InvalidArgs"), std::string::npos) << error;

	// Hints of the wrong types, an image whose sizes lie: ignored.
	EXPECT_EQ(bus.Notify("Wrong hints", "x",
	                     "{'urgency': <'high'>, 'value': <'half'>, 'image-path': <int32 3>, "
	                     "'desktop-entry': <uint32 1>}",
	                     -1, 0, &error),
	          1u)
	        << error;
	EXPECT_EQ(bus.Notify("Lying image", "x",
	                     "{'image-data': <(4096, 4096, 16384, true, 8, 4, [byte 1, 2, 3])>}", -1, 0,
	                     &error),
	          2u)
	        << error;
	ASSERT_TRUE(WaitForCount(2));
	EXPECT_FALSE(NoticeHasIcon(1));
	EXPECT_EQ(bus.Notify("Good image", "x", "{'image-data': <(1, 1, 4, true, 8, 4, [byte 1, 2, 3, 4])>}"),
	          3u);
	ASSERT_TRUE(WaitForCount(3));
	EXPECT_TRUE(NoticeHasIcon(2));

	// A 10 MB body shows cut; markup that is not markup shows as it is.
	EXPECT_EQ(bus.Notify("Huge", std::string(10 * 1024 * 1024, 'b'), "@a{sv} {}", -1, 0, &error),
	          4u)
	        << error;
	ASSERT_TRUE(WaitForCount(4));
	const std::string huge = NoticeText("content", 3);
	EXPECT_GT(huge.size(), 1000u);
	EXPECT_LE(huge.size(), 8u * 1024);
	EXPECT_EQ(bus.Notify("Broken", "a < b && <i unclosed"), 5u);
	ASSERT_TRUE(WaitForCount(5));
	EXPECT_EQ(NoticeText("content", 4), "a < b && <i unclosed");

	// Through it all the bridge and the server kept running.
	EXPECT_EQ(Gdbus({"GetServerInformation"}),
	          "('Bellwether', 'Orrery', '" BELLWETHER_VERSION "', '1.2')\n");
	EXPECT_EQ(CountNotices(), 5);
}

TEST_F(Notifyd, TenThousandNotifyCallsInARow)
{
	// No picture of 10,000 notices on every change.
	unsetenv("KIT_SNAPSHOT");
	PrivateBus bus;
	ASSERT_TRUE(bus.IsUp()) << bus.Error();
	uint32_t last = 0;
	for (int i = 0; i < 10000; i++) {
		std::string error;
		const uint32_t id = bus.Notify("Notice " + std::to_string(i), "body", "@a{sv} {}", 0, 0,
		                               &error);
		ASSERT_EQ(id, last + 1) << error;
		last = id;
	}
	EXPECT_TRUE(WaitForCount(10000, 60.0));
	EXPECT_EQ(NoticeText("title", 9999), "Notice 9999");
}

TEST_F(Notifyd, AnotherOwnerIsReportedUnlessReplaced)
{
	PrivateBus bus(false);
	ASSERT_TRUE(bus.IsUp()) << bus.Error();
	// This process holds the name, as another daemon would, and lets it go
	// when asked to.
	bool lost = false;
	const guint owner = g_bus_own_name_on_connection(
	        bus.Connection(), "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_ALLOW_REPLACEMENT,
	        nullptr, [](GDBusConnection*, const gchar*, gpointer flag) { *static_cast<bool*>(flag) = true; },
	        &lost, nullptr);
	bool owned = false;
	// The name is ours once the bus says who owns it.
	ASSERT_TRUE(bus.WaitUntil([&] {
		GVariant* reply = g_dbus_connection_call_sync(
		        bus.Connection(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
		        "org.freedesktop.DBus", "NameHasOwner",
		        g_variant_new("(s)", "org.freedesktop.Notifications"), G_VARIANT_TYPE("(b)"),
		        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
		if (reply != nullptr) {
			gboolean has;
			g_variant_get(reply, "(b)", &has);
			g_variant_unref(reply);
			owned = has;
		}
		return owned;
	}));

	Process refused(bwtest::NotifydProgram(), {});
	EXPECT_EQ(refused.Wait(20.0), 1);
	EXPECT_NE(refused.Errors().find("org.freedesktop.Notifications is owned by"), std::string::npos)
	        << refused.Errors();
	EXPECT_NE(refused.Errors().find("--replace"), std::string::npos);

	Process replacing(bwtest::NotifydProgram(), {"--replace"});
	EXPECT_TRUE(bus.WaitUntil([&] { return lost; }));
	EXPECT_EQ(Gdbus({"GetServerInformation"}),
	          "('Bellwether', 'Orrery', '" BELLWETHER_VERSION "', '1.2')\n");
	g_bus_unown_name(owner);
}

TEST_F(Notifyd, AClickRunsTheDefaultActionThenCloses)
{
	kit::test::XvfbServer xvfb;
	ASSERT_TRUE(xvfb.IsRunning()) << xvfb.Error();
	setenv("DISPLAY", xvfb.Display().c_str(), 1);
	setenv("KIT_BACKEND", "x11", 1);
	kit::test::XTestClient desktop(xvfb.Display());
	ASSERT_TRUE(desktop.IsConnected());
	PrivateBus bus;
	ASSERT_TRUE(bus.IsUp()) << bus.Error();

	// A click in the lower part of the window's only notice, clear of its
	// close box at the top right.
	auto clickTheNotice = [&] {
		xcb_window_t window = desktop.WaitForViewable("InfoWindow");
		ASSERT_NE(window, static_cast<xcb_window_t>(XCB_NONE));
		const kit::test::WindowGeometry geometry = desktop.Geometry(window);
		desktop.Click(geometry.x + 30, geometry.y + geometry.height - 8, {1});
	};

	Process waiting("/usr/bin/notify-send",
	                {"--print-id", "-A", "default=Open", "-A", "later=Later", "Click me", "x"});
	// notify-send writes its output when it ends; the notice shows before.
	ASSERT_TRUE(bwtest::WaitUntilTrue([&] { return CountNotices() == 1; })) << bus.SessionErrors();
	clickTheNotice();
	EXPECT_EQ(waiting.Wait(20.0), 0);
	EXPECT_EQ(waiting.Output(), "1\ndefault\n");
	EXPECT_TRUE(bus.WaitForSignal("NotificationClosed 1 2"));
	EXPECT_EQ(bus.Signals(),
	          (std::vector<std::string>{"ActionInvoked 1 default", "NotificationClosed 1 2"}));

	// Without a default action a click only dismisses.
	Process plain("/usr/bin/notify-send", {"--print-id", "--wait", "No default", "x"});
	ASSERT_TRUE(bwtest::WaitUntilTrue([&] { return CountNotices() == 1; }));
	clickTheNotice();
	EXPECT_EQ(plain.Wait(20.0), 0);
	EXPECT_EQ(plain.Output(), "2\n");
	EXPECT_TRUE(bus.WaitForSignal("NotificationClosed 2 2"));
	EXPECT_EQ(bus.Signals().size(), 3u);
}

} // namespace
