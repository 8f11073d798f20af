// The registry of running applications: found by signature while their
// process lives, gone the moment it ends however it ends, and one instance
// when several start at once.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "transport/RuntimeDirectory.h"
#include "transport/TeamRegistry.h"

using namespace kit::transport;

namespace {

// EXPECT and not ASSERT, as the latter needs a function that returns void.
std::string Directory()
{
	std::string directory;
	EXPECT_EQ(RuntimeDirectory(&directory), B_OK);
	return directory;
}

// The team is the calling process, so a forked child that calls this gets a record of its own.
TeamRecord Record(const char* signature, uint32 flags = 0)
{
	TeamRecord record;
	record.team = getpid();
	record.signature = signature;
	record.flags = flags;
	record.executable = "/usr/bin/example";
	return record;
}

TEST(TeamRegistry, FindsARunningTeamBySignatureUntilItGoes)
{
	std::string directory = Directory();
	{
		TeamRegistration registration;
		ASSERT_EQ(registration.Create(directory, Record("application/x-vnd.Test-One", 6)), B_OK);

		// Looked up in other letter case than registered: the match ignores case, and the record
		// comes back with its original spelling.
		auto found = FindTeam(directory, "application/x-vnd.test-one");
		ASSERT_TRUE(found.has_value());
		EXPECT_EQ(found->team, getpid());
		EXPECT_EQ(found->signature, "application/x-vnd.Test-One");
		EXPECT_EQ(found->flags, 6u);
		EXPECT_EQ(found->executable, "/usr/bin/example");
		EXPECT_TRUE(IsTeamAlive(directory, getpid()));
		EXPECT_FALSE(FindTeam(directory, "application/x-vnd.test-two").has_value());
		EXPECT_EQ(ListTeams(directory).size(), 1u);
	}
	// The end of the block destroyed the registration, which takes its file along although this
	// process still runs.
	EXPECT_FALSE(IsTeamAlive(directory, getpid()));
	EXPECT_FALSE(FindTeam(directory, "application/x-vnd.test-one").has_value());
	EXPECT_FALSE(std::filesystem::exists(directory + "/" + std::to_string(getpid()) + ".team"));
}

TEST(TeamRegistry, ForgetsATeamThatDiedWithoutCleaningUp)
{
	std::string directory = Directory();
	int ready[2];
	ASSERT_EQ(pipe(ready), 0);
	pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		TeamRecord record = Record("application/x-vnd.test-crash");
		record.team = getpid();
		auto* registration = new TeamRegistration; // never destroyed: a crash
		char result = registration->Create(directory, record) == B_OK ? '1' : '0';
		(void)!write(ready[1], &result, 1);
		// Skips destructors and exit handlers, so the record stays on disk and the child does not
		// run the parent's test cleanup.
		_exit(0);
	}
	// Without this the read below would block forever if the child died before it wrote.
	close(ready[1]);
	char result = 0;
	ASSERT_EQ(read(ready[0], &result, 1), 1);
	close(ready[0]);
	ASSERT_EQ(result, '1');
	int status;
	ASSERT_EQ(waitpid(child, &status, 0), child);

	std::string file = directory + "/" + std::to_string(child) + ".team";
	// Shows that a stale record is really there; otherwise the lookups below would find nothing
	// for the wrong reason.
	ASSERT_TRUE(std::filesystem::exists(file));
	EXPECT_FALSE(FindTeam(directory, "application/x-vnd.test-crash").has_value());
	EXPECT_FALSE(IsTeamAlive(directory, child));
	EXPECT_FALSE(std::filesystem::exists(file)); // cleaned up on the way
}

TEST(TeamRegistry, SimultaneousStartsUnderTheLaunchLockGiveOneInstance)
{
	std::string directory = Directory();
	constexpr int kStarts = 8;
	// A closed write end serves as the signal on start and hold: reads return once no process has
	// it open. results carries one byte per child.
	int start[2], results[2], hold[2];
	ASSERT_EQ(pipe(start), 0);
	ASSERT_EQ(pipe(results), 0);
	ASSERT_EQ(pipe(hold), 0);
	std::vector<pid_t> children;
	for (int i = 0; i < kStarts; i++) {
		pid_t child = fork();
		ASSERT_GE(child, 0);
		if (child == 0) {
			// The child's own copies of the write ends would keep its reads on start and hold from
			// ever returning.
			close(start[1]);
			close(hold[1]);
			char byte;
			(void)!read(start[0], &byte, 1); // all go at once
			LaunchLock lock;
			TeamRegistration registration;
			// Stays 'e' if the lock or the registration fails; '0' means another instance was
			// found, '1' that this child registered.
			char result = 'e';
			// The lock covers both the search and the registration. Without it two children could
			// each find nobody and both register.
			if (lock.Acquire(directory, "application/x-vnd.test-once") == B_OK) {
				if (FindTeam(directory, "application/x-vnd.test-once"))
					result = '0';
				else if (registration.Create(directory, Record("application/x-vnd.test-once")) ==
				         B_OK)
					result = '1';
				lock.Release();
			}
			(void)!write(results[1], &result, 1);
			// The parent counts until end of file, which has to come while the children still wait
			// on hold.
			close(results[1]);
			(void)!read(hold[0], &byte, 1); // keep running until the parent counted
			_exit(0);
		}
		children.push_back(child);
	}
	close(start[0]);
	// Closes the last write end of start and so lets all children go.
	close(start[1]);
	// The parent's own copy would keep the loop below from seeing end of file.
	close(results[1]);
	close(hold[0]);
	std::string outcome;
	char byte;
	while (read(results[0], &byte, 1) == 1)
		outcome += byte;
	// Only now may the children end. Had the winner gone earlier, a later child could have found
	// no live team and registered as a second instance.
	close(hold[1]);
	for (pid_t child : children)
		waitpid(child, nullptr, 0);
	ASSERT_EQ(outcome.size(), static_cast<size_t>(kStarts)) << outcome;
	EXPECT_EQ(std::count(outcome.begin(), outcome.end(), '1'), 1) << outcome;
	EXPECT_EQ(std::count(outcome.begin(), outcome.end(), '0'), kStarts - 1) << outcome;
}

} // namespace
