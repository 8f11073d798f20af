// The main of every test program. Before any test runs it gives the process
// a private HOME and XDG directories (so no test sees the user's settings or
// another test's sockets), forgets any display, and starts a watchdog that
// fails a test which would hang. CTest runs each test case in its own
// process, so every test case is isolated this way.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "TestEnvironment.h"

namespace {

std::string gRoot;

void MakePrivateDirectories()
{
	char pattern[] = "/tmp/kit-test-XXXXXX";
	char* root = mkdtemp(pattern);
	if (!root) {
		perror("mkdtemp");
		exit(1);
	}
	gRoot = root;
	auto make = [](const std::string& path) {
		std::filesystem::create_directories(path);
		chmod(path.c_str(), 0700);
		return path;
	};
	setenv("HOME", make(gRoot + "/home").c_str(), 1);
	setenv("XDG_CONFIG_HOME", make(gRoot + "/home/.config").c_str(), 1);
	setenv("XDG_DATA_HOME", make(gRoot + "/home/.local/share").c_str(), 1);
	setenv("XDG_CACHE_HOME", make(gRoot + "/home/.cache").c_str(), 1);
	setenv("XDG_STATE_HOME", make(gRoot + "/home/.local/state").c_str(), 1);
	setenv("XDG_RUNTIME_DIR", make(gRoot + "/run").c_str(), 1);
	unsetenv("DISPLAY");
	unsetenv("WAYLAND_DISPLAY");
	unsetenv("KIT_SOUND_LOG");
	unsetenv("KIT_SNAPSHOT");
	unsetenv("KIT_DESKBAR");
	setenv("KIT_BACKEND", "headless", 1);
}

void StartWatchdog()
{
	int seconds = 90;
	if (const char* value = getenv("KIT_TEST_WATCHDOG"))
		seconds = atoi(value);
	if (seconds <= 0)
		return;
	std::thread([seconds] {
		std::this_thread::sleep_for(std::chrono::seconds(seconds));
		fprintf(stderr, "watchdog: the test did not finish within %d seconds\n", seconds);
		fflush(stderr);
		_exit(3);
	}).detach();
}

}  // namespace

namespace kit::test {

const std::string& PrivateRoot()
{
	return gRoot;
}

}  // namespace kit::test

int main(int argc, char** argv)
{
	MakePrivateDirectories();
	StartWatchdog();
	testing::InitGoogleTest(&argc, argv);
	int result = RUN_ALL_TESTS();
	std::error_code ignored;
	if (!getenv("KIT_TEST_KEEP"))
		std::filesystem::remove_all(gRoot, ignored);
	return result;
}
