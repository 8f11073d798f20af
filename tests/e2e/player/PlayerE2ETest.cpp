// The player plug-in as a person uses it: the Bellwether server, mpv with
// its MPRIS script playing a file, and soundplay_host with SPBellwether.so,
// all on a private session bus (the test runs under dbus-run-session).
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>

#include <Messenger.h>

#include "../server/ServerProcess.h"
#include "Bellwether.h"
#include "TestEnvironment.h"

using bwtest::Process;

namespace {

// The paths below are built from this one at start-up, in the order written, so it has to stay
// first.
const std::string kBuild = kit::test::BinaryDir();
const std::string kHost = kBuild + "/hosts/soundplay/soundplay_host";
const std::string kPlugin = kBuild + "/soundplay_plugin/SPBellwether.so";
const std::string kPluginProgram = kBuild + "/soundplay_plugin/SPBellwether";

// 200 seconds of silence, 8 kHz, 16-bit mono.
std::string WriteTone()
{
	const std::string path = kit::test::PrivateRoot() + "/tone.wav";
	// 8000 samples of 2 bytes for 200 seconds make 3,200,000 bytes. The length matters to the
	// first test, which looks for 200 seconds written as 3:20.
	const uint32_t rate = 8000, seconds = 200, bytes = rate * 2 * seconds;
	std::ofstream file(path, std::ios::binary);
	// Numbers go out in the machine's byte order, which matches WAV's on a little-endian machine.
	auto u32 = [&](uint32_t v) { file.write(reinterpret_cast<const char*>(&v), 4); };
	auto u16 = [&](uint16_t v) { file.write(reinterpret_cast<const char*>(&v), 2); };
	file.write("RIFF", 4);
	// The RIFF size leaves out its own first 8 bytes: 36 bytes of remaining header plus the
	// samples, 3,200,036 here.
	u32(36 + bytes);
	file.write("WAVEfmt ", 8);
	u32(16);
	u16(1);         // PCM
	u16(1);         // mono
	u32(rate);
	u32(rate * 2);  // bytes per second
	u16(2);         // bytes per frame
	u16(16);        // bits per sample
	file.write("data", 4);
	u32(bytes);
	const std::string silence(bytes, '\0');
	file.write(silence.data(), silence.size());
	return path;
}

// The specifier added last is resolved first, so the property goes in before the message: "title"
// and index 0 read as the title of message 0. A negative index names messages as a whole, as
// counting needs. Both time-outs are 5 seconds in microseconds, and a failed send leaves the reply
// without a result, so callers get their defaults.
BMessage Ask(uint32 command, const char* property, int32 index = -1)
{
	BMessage request(command);
	if (property)
		request.AddSpecifier(property);
	if (index >= 0)
		request.AddSpecifier("message", index);
	else
		request.AddSpecifier("message");
	BMessage reply;
	BMessenger(Bellwether::kSignature).SendMessage(&request, &reply, 5'000'000, 5'000'000);
	return reply;
}

// Gives -1 when no count comes back, which keeps a silent server apart from one with no notices.
int32 NoticeCount()
{
	return Ask(B_COUNT_PROPERTIES, nullptr).GetInt32("result", -1);
}

// Empty when there is no first notice or no answer, so "differs from marker" also holds once the
// notice is gone.
std::string NoticeText(const char* property)
{
	return Ask(B_GET_PROPERTY, property, 0).GetString("result", "");
}

// Asking for a reply makes this wait for the server's answer, so a read that follows does not
// overtake the change. The outcome itself is not checked.
void SetNoticeTitle(const char* title)
{
	BMessage request(B_SET_PROPERTY);
	request.AddSpecifier("title");
	request.AddSpecifier("message", int32(0));
	request.AddString("data", title);
	BMessage reply;
	BMessenger(Bellwether::kSignature).SendMessage(&request, &reply, 5'000'000, 5'000'000);
}

// Asks mpv, over the bus, to pause.
bool PausePlayer()
{
	GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
	if (bus == nullptr)
		return false;
	GVariant* reply = g_dbus_connection_call_sync(bus, "org.mpris.MediaPlayer2.mpv",
		"/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player", "Pause", nullptr, nullptr,
		G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
	if (reply)
		g_variant_unref(reply);
	g_object_unref(bus);
	// The reference is already given up; only whether there was a reply still counts.
	return reply != nullptr;
}

class PlayerE2E : public testing::Test {
protected:
	void SetUp() override
	{
		struct stat st;
		ASSERT_EQ(stat(MPV_PROGRAM, &st), 0) << "mpv is missing (scripts/packages/player.txt)";
		ASSERT_EQ(stat(MPV_MPRIS_SCRIPT, &st), 0)
			<< "mpv-mpris is missing (scripts/packages/player.txt)";
		ASSERT_NE(getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
		// The server has to answer before a test starts the player or the host, since the notices
		// are counted there.
		fServer = std::make_unique<Process>(bwtest::ServerProgram(), std::vector<std::string>{});
		ASSERT_TRUE(bwtest::WaitForServer());
	}

	void StartPlayer()
	{
		// Null audio and no video let mpv run without a sound device or a display, and the endless
		// loop keeps the track from ending during a slow test.
		fPlayer = std::make_unique<Process>(MPV_PROGRAM,
			std::vector<std::string>{"--no-config", std::string("--script=") + MPV_MPRIS_SCRIPT,
				"--ao=null", "--no-video", "--idle=no", "--no-terminal", "--loop-file=inf",
				WriteTone()});
	}

	void StartHost(std::vector<std::string> args)
	{
		// With the plug-in folders off, only kPlugin is loaded, which is why the ready line must
		// report exactly one. A failed assertion here leaves this helper, not the test that called
		// it.
		args.insert(args.begin(), "--no-plugin-folders");
		args.push_back(kPlugin);
		fHost = std::make_unique<Process>(kHost, args);
		ASSERT_TRUE(HostSaid("ready, 1 interface plug-in(s)")) << fHost->Errors();
	}

	// Searches all output since the host started, so a line printed earlier matches at once and a
	// repeat of it cannot be awaited this way.
	bool HostSaid(const std::string& line)
	{
		return bwtest::WaitUntilTrue([&] { return fHost->Output().find(line) != std::string::npos; });
	}

	// Members are destroyed in reverse order, so the host goes first, then the player, and the
	// server last.
	std::unique_ptr<Process> fServer, fPlayer, fHost;
};

TEST_F(PlayerE2E, ShowsTheTrackNowPlayingAndStopsWhenPaused)
{
	StartPlayer();
	StartHost({"--interface", "sp-bw"});
	ASSERT_TRUE(bwtest::WaitUntilTrue([] { return NoticeCount() == 1; }))
		<< fHost->Output() << fHost->Errors();
	EXPECT_EQ(NoticeText("title"), "Now Playing (100.00% pitch)");
	const std::string content = NoticeText("content");
	// rfind at position 0 tests for a prefix. The elapsed time after the bracket varies and is
	// left unchecked.
	EXPECT_EQ(content.rfind("tone.wav\n(", 0), 0u) << content;
	EXPECT_NE(content.find(" / 3:20)\nWAV audio"), std::string::npos) << content;

	// While it plays, each tick replaces the notice in place: one notice, a
	// title of ours overwritten within a tick or two.
	SetNoticeTitle("marker");
	ASSERT_TRUE(bwtest::WaitUntilTrue([] { return NoticeText("title") != "marker"; }, 10.0));
	// The title would also differ from the marker had the notice vanished, so the count confirms
	// that one is still there.
	EXPECT_EQ(NoticeCount(), 1);

	ASSERT_TRUE(PausePlayer());
	ASSERT_TRUE(HostSaid("hiding \"sp-bw\"")) << fHost->Output();
	// Set only after the host reports hiding, so that an update sent before the pause took effect
	// does not overwrite the marker. An expired notice would read as an empty title and fail the
	// check below, hence its upper limit.
	SetNoticeTitle("marker");
	// No event says "no notice came": watch for longer than two ticks (and
	// less than the notice's display time) that nothing replaces it.
	EXPECT_FALSE(bwtest::WaitUntilTrue([] { return NoticeText("title") != "marker"; }, 4.5));
}

TEST_F(PlayerE2E, ThePluginProgramOpensTheInterfaceInTheRunningHost)
{
	StartPlayer();
	// Without --interface the host loads the plug-in but opens nothing, which leaves the opening
	// to the plug-in's program.
	StartHost({});
	ASSERT_TRUE(HostSaid("soundplay_host: playing")) << fHost->Output();
	EXPECT_EQ(NoticeCount(), 0) << "no interface is open yet";

	Process program(kPluginProgram, {});
	EXPECT_EQ(program.Wait(), 0) << program.Errors();
	ASSERT_TRUE(HostSaid("opened \"sp-bw\"")) << fHost->Output() << fHost->Errors();
	ASSERT_TRUE(HostSaid("showing \"sp-bw\""));
	ASSERT_TRUE(bwtest::WaitUntilTrue([] { return NoticeCount() == 1; }));
	EXPECT_EQ(NoticeText("title"), "Now Playing (100.00% pitch)");

	// A second start finds the interface open and opens no other.
	Process again(kPluginProgram, {});
	EXPECT_EQ(again.Wait(), 0);
	EXPECT_EQ(NoticeCount(), 1);
}

TEST_F(PlayerE2E, ASecondStartOfTheHostOpensItsInterfaceInTheFirst)
{
	StartPlayer();
	StartHost({});
	ASSERT_TRUE(HostSaid("soundplay_host: playing")) << fHost->Output();

	// The running host makes this start hand over its request and exit, so "opened" is looked for
	// in the first host's output.
	Process second(kHost, {"--interface", "sp-bw"});
	EXPECT_EQ(second.Wait(), 0) << second.Errors();
	EXPECT_EQ(second.Output().find("ready"), std::string::npos) << "the second start ran on";
	ASSERT_TRUE(HostSaid("opened \"sp-bw\"")) << fHost->Output() << fHost->Errors();
	ASSERT_TRUE(bwtest::WaitUntilTrue([] { return NoticeCount() == 1; }));
}

TEST_F(PlayerE2E, FilesThatAreNoPluginsAreReportedAndSkipped)
{
	const std::string text = kit::test::PrivateRoot() + "/notes.so";
	// The temporary stream closes at the end of the statement, so the file is complete before the
	// host reads it.
	std::ofstream(text) << "not a library\n";
	// A real shared library that lacks the plug-in entry point: it loads, and so reaches a
	// different refusal than the text file and the missing file do.
	const std::string library = kBuild + "/hosts/soundplay/libsoundplay-interface.so";
	// The good plug-in comes last, so the ready line also shows that the host went on past the
	// three bad ones.
	fHost = std::make_unique<Process>(kHost,
		std::vector<std::string>{"--no-plugin-folders", "--interface", "sp-bw", text, library,
			kit::test::PrivateRoot() + "/missing.so", kPlugin});
	ASSERT_TRUE(HostSaid("ready, 1 interface plug-in(s)")) << fHost->Errors();
	ASSERT_TRUE(HostSaid("opened \"sp-bw\""));
	const std::string errors = fHost->Errors();
	EXPECT_NE(errors.find("cannot load " + text), std::string::npos) << errors;
	EXPECT_NE(errors.find(library + " is not a plug-in (no get_plugin_list)"), std::string::npos)
		<< errors;
	EXPECT_NE(errors.find("cannot load " + kit::test::PrivateRoot() + "/missing.so"),
		std::string::npos) << errors;

	// A request for an interface nobody provides is answered on standard error.
	Process second(kHost, {"--interface", "nothing-here"});
	// Zero here does not mean the interface opened; the refusal shows up in the first host's
	// errors, possibly a little later, so it is polled for.
	EXPECT_EQ(second.Wait(), 0);
	ASSERT_TRUE(bwtest::WaitUntilTrue([&] {
		return fHost->Errors().find("no interface plug-in \"nothing-here\"") != std::string::npos;
	}));
	EXPECT_TRUE(fHost->Running());
}

TEST_F(PlayerE2E, ThePluginProgramWithoutTheHostEndsWithZero)
{
	Process program(kPluginProgram, {});
	EXPECT_EQ(program.Wait(), 0) << program.Errors();
	// Checked after the program has ended, to show that no host is running then either.
	EXPECT_FALSE(BMessenger("application/x-vnd.marcone-soundplay").IsValid());
}

}  // namespace
