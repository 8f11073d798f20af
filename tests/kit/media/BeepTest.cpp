/*
 * Checks the registration of named sound events in a text file and the playing of those events by
 * name. Registration goes through add_system_beep_event, and the tests then read the file itself
 * or ask SoundEvents for an event's sound. system_beep is observed in two ways: through the log
 * named by KIT_SOUND_LOG, and through the counters of the shared SoundPlayer. The tests rely on
 * the environment's private directories, because they overwrite the event file freely.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Beep.h"
#include "SoundEvents.h"
#include "SoundPlayer.h"
#include "TestEnvironment.h"

namespace {

using kit::test::ReadFile;

// Replaces the whole file. The temporary stream is closed at the end of the statement, so the next
// call already sees the text.
void WriteFile(const std::string& path, const std::string& text)
{
	std::ofstream(path, std::ios::binary) << text;
}

int Count(const std::string& text, const std::string& what)
{
	int count = 0;
	for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
		count++;
	return count;
}

// A short, valid 16-bit mono WAV file.
std::string WavFile()
{
	std::string path = kit::test::PrivateRoot() + "/ding.wav";
	const uint32_t samples = 800, rate = 8000;
	std::string data(samples * 2, '\0');
	// Sets just the high byte of each little-endian sample, giving 0x2000 or -0x2000. The sign
	// flips every 8 samples, so 8000 samples a second make a 500 Hz square wave, and 800 of them
	// last a tenth of a second.
	for (uint32_t i = 0; i < samples; i++)
		data[i * 2 + 1] = (i / 8) % 2 ? 0x20 : -0x20;
	// Both helpers copy the host's byte order, which matches WAV on a little-endian machine.
	auto le32 = [](uint32_t v) { return std::string(reinterpret_cast<char*>(&v), 4); };
	auto le16 = [](uint16_t v) { return std::string(reinterpret_cast<char*>(&v), 2); };
	// The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
	// for the data header make 36, plus 1600 bytes of samples.
	std::string wav = "RIFF" + le32(36 + data.size()) + "WAVEfmt " + le32(16) + le16(1) + le16(1) +
	                  le32(rate) + le32(rate * 2) + le16(2) + le16(16) + "data" +
	                  le32(data.size()) + data;
	WriteFile(path, wav);
	return path;
}

TEST(SoundEvents, RegistrationAddsEachEventOnce)
{
	std::string path = kit::SoundEvents::DefaultPath();
	// XDG_CONFIG_HOME must be set here, since a std::string cannot be built from a null pointer.
	EXPECT_EQ(path, std::string(getenv("XDG_CONFIG_HOME")) + "/kit/sound-events");
	ASSERT_EQ(add_system_beep_event("Bellwether: Information Message", 0), B_OK);
	ASSERT_EQ(add_system_beep_event("Bellwether: Error Message", 0), B_OK);
	std::string first = ReadFile(path);
	EXPECT_EQ(Count(first, "Bellwether: Information Message =\n"), 1);
	EXPECT_EQ(Count(first, "Bellwether: Error Message =\n"), 1);
	EXPECT_EQ(first[0], '#'); // the file explains itself

	ASSERT_EQ(add_system_beep_event("Bellwether: Information Message", 0), B_OK);
	EXPECT_EQ(ReadFile(path), first);

	// A person's assignments and other lines survive later registrations.
	WriteFile(path, "# mine\nBellwether: Error Message = /x/err.oga\nnot an event line");
	ASSERT_EQ(add_system_beep_event("Bellwether: Error Message", 0), B_OK);
	ASSERT_EQ(add_system_beep_event("New", 0), B_OK);
	// The text written above has no final newline, so registering New must end that line before
	// adding its own.
	EXPECT_EQ(ReadFile(path),
	          "# mine\nBellwether: Error Message = /x/err.oga\nnot an event line\nNew =\n");
	EXPECT_EQ(kit::SoundEvents::SoundOf(path, "Bellwether: Error Message"), "/x/err.oga");
	// An empty string means registered without a sound, while nullopt means not registered at all.
	EXPECT_EQ(kit::SoundEvents::SoundOf(path, "New"), "");
	EXPECT_EQ(kit::SoundEvents::SoundOf(path, "Unknown"), std::nullopt);
}

TEST(SoundEvents, NamesTheFileCannotHoldAreRefused)
{
	// In a "name = sound" line, the equals sign separates, a newline ends the entry and a leading
	// # marks a comment.
	for (const char* name : {"", "a=b", "two\nlines", "#comment", " padded", "padded "})
		EXPECT_EQ(add_system_beep_event(name, 0), B_BAD_VALUE) << name;
	EXPECT_EQ(add_system_beep_event(nullptr, 0), B_BAD_VALUE);
	EXPECT_EQ(add_system_beep_event(std::string(256, 'n').c_str(), 0), B_BAD_VALUE);
	EXPECT_EQ(add_system_beep_event(std::string(255, 'n').c_str(), 0), B_OK);
}

// Four processes race to add the same 20 names. A check and an append that were not one step could
// duplicate an entry.
TEST(SoundEvents, ProcessesRegisteringAtOnceAddEachNameOnce)
{
	std::vector<pid_t> children;
	for (int child = 0; child < 4; child++) {
		pid_t pid = fork();
		ASSERT_GE(pid, 0);
		if (pid == 0) {
			for (int i = 0; i < 20; i++)
				add_system_beep_event(("Event " + std::to_string(i)).c_str(), 0);
			// Leaves the child at once, without running the exit handlers or the rest of the test
			// program inherited from the parent.
			_exit(0);
		}
		children.push_back(pid);
	}
	for (pid_t pid : children)
		waitpid(pid, nullptr, 0);
	std::string text = ReadFile(kit::SoundEvents::DefaultPath());
	// The trailing " =" keeps "Event 1" from also matching "Event 11".
	for (int i = 0; i < 20; i++)
		EXPECT_EQ(Count(text, "Event " + std::to_string(i) + " =\n"), 1) << i;
}

TEST(SystemBeep, AppendsOneLinePerCallToTheLog)
{
	std::string log = kit::test::PrivateRoot() + "/sounds.log";
	setenv("KIT_SOUND_LOG", log.c_str(), 1);
	EXPECT_EQ(system_beep("Bellwether: Important Message"), B_OK);
	EXPECT_EQ(system_beep("Bellwether: Important Message"), B_OK);
	EXPECT_EQ(system_beep("Not registered"), B_OK);
	EXPECT_EQ(ReadFile(log),
	          "Bellwether: Important Message\nBellwether: Important Message\nNot registered\n");
	// The next call must no longer log, so the variable cannot be read once and remembered.
	unsetenv("KIT_SOUND_LOG");
	EXPECT_EQ(system_beep("After"), B_OK);
	EXPECT_EQ(Count(ReadFile(log), "After"), 0);
	EXPECT_EQ(system_beep(nullptr), B_BAD_VALUE);
}

TEST(SystemBeep, WithoutAudioOrSoundNothingFailsTheCaller)
{
	// The test environment has no audio device and no sound server.
	std::string path = kit::SoundEvents::DefaultPath();
	ASSERT_EQ(add_system_beep_event("Silent", 0), B_OK);
	std::string wav = WavFile();
	WriteFile(path, "Silent =\nReal = " + wav + "\nGone = /no/such/sound.oga\nThemed = bell\n");
	auto& player = kit::SoundPlayer::Default();
	// Lets sounds from earlier tests finish first. The player is shared, so the checks compare
	// differences from this point instead of totals.
	ASSERT_TRUE(player.WaitIdle(20'000'000));
	kit::SoundPlayer::Counts before = player.GetCounts();
	for (const char* event : {"Silent", "Unknown", "Real", "Gone", "Themed"})
		EXPECT_EQ(system_beep(event), B_OK);
	ASSERT_TRUE(player.WaitIdle(20'000'000));
	kit::SoundPlayer::Counts counts = player.GetCounts();
	EXPECT_EQ(counts.silent - before.silent, 2u); // Silent, Unknown
	EXPECT_GE(counts.failed - before.failed, 1u); // Gone; Real and Themed too without a device
	// Real, Gone and Themed each end as either played or failed. Their sum is fixed at 3 even
	// where the split between the two depends on the machine.
	EXPECT_EQ(counts.played + counts.failed - before.played - before.failed, 3u);
}

} // namespace
