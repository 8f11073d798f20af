// Programs the roster starts inherit nothing but standard output and error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <string>

#include "roster/Spawner.h"

using namespace kit::roster;

namespace {

TEST(Spawner, ChildGetsDevNullAsInputAndNoOtherDescriptor)
{
	// A descriptor someone opened without close-on-exec.
	int leaky = open("/dev/zero", O_RDONLY);
	ASSERT_GE(leaky, 3);
	int output[2];
	ASSERT_EQ(pipe(output), 0);
	int savedStdout = dup(STDOUT_FILENO);
	dup2(output[1], STDOUT_FILENO);
	close(output[1]);

	SpawnedChild child;
	std::string leakyPath = "/proc/self/fd/" + std::to_string(leaky);
	status_t status = Spawn({"readlink", "/proc/self/fd/0", leakyPath}, &child);
	dup2(savedStdout, STDOUT_FILENO);
	close(savedStdout);
	ASSERT_EQ(status, B_OK);
	EXPECT_GT(child.pid, 0);

	std::string text;
	char buffer[256];
	ssize_t got;
	while ((got = read(output[0], buffer, sizeof(buffer))) > 0)
		text.append(buffer, static_cast<size_t>(got));
	close(output[0]);
	close(leaky);
	EXPECT_EQ(text, "/dev/null\n");

	// The child ends and is reaped by the kit, not left a zombie.
	pollfd ended = {child.exited.Get(), POLLIN, 0};
	ASSERT_EQ(poll(&ended, 1, 20000), 1);
}

TEST(Spawner, AMissingProgramIsReported)
{
	SpawnedChild child;
	EXPECT_EQ(Spawn({"/nonexistent/program"}, &child), B_LAUNCH_FAILED_APP_NOT_FOUND);
	EXPECT_EQ(Spawn({}, &child), B_BAD_VALUE);
}

} // namespace
