// Helpers shared by the tests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>

namespace kit::test {

// The private directory that TestMain made for this process (HOME and the
// XDG directories lie below it).
const std::string& PrivateRoot();

// The whole content of a file; empty when it cannot be read.
inline std::string ReadFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream bytes;
	bytes << in.rdbuf();
	return bytes.str();
}

// The names in a folder, without those starting with a dot; empty when it
// cannot be read.
inline std::set<std::string> ListFolder(const std::string& directory)
{
	std::set<std::string> names;
	std::error_code error;
	for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
		std::string name = entry.path().filename().string();
		if (name[0] != '.')
			names.insert(name);
	}
	return names;
}

// The build tree (programs built by the project live below it).
inline std::string BinaryDir()
{
	const char* dir = getenv("KIT_TEST_BINARY_DIR");
	return dir ? dir : ".";
}

// A one-shot event that a test waits on instead of sleeping. Wait gives up
// after a generous limit so that a broken test fails instead of hanging.
class Event {
public:
	void Signal()
	{
		std::lock_guard lock(fMutex);
		fSignalled = true;
		fCondition.notify_all();
	}
	bool Wait(std::chrono::milliseconds limit = std::chrono::seconds(20))
	{
		std::unique_lock lock(fMutex);
		return fCondition.wait_for(lock, limit, [this] { return fSignalled; });
	}
	void Reset()
	{
		std::lock_guard lock(fMutex);
		fSignalled = false;
	}

private:
	std::mutex fMutex;
	std::condition_variable fCondition;
	bool fSignalled = false;
};

}  // namespace kit::test
