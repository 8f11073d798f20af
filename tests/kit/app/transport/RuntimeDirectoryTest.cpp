// Where the sockets live: a private directory of this user, or nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TestEnvironment.h"
#include "transport/RuntimeDirectory.h"

using kit::transport::RuntimeDirectory;

namespace {

// lstat looks at the path itself and does not follow a link. The mask drops the file type and
// keeps the permission bits with setuid, setgid and sticky.
mode_t ModeOf(const std::string& path)
{
	struct stat info;
	EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
	return info.st_mode & 07777;
}

TEST(RuntimeDirectory, IsAPrivateDirectoryUnderXdgRuntimeDir)
{
	std::string expected = std::string(getenv("XDG_RUNTIME_DIR")) + "/kit";
	// One left too open (by an older version, or by hand) is closed again.
	ASSERT_EQ(mkdir(expected.c_str(), 0755), 0);
	// The umask can take bits away from the mode given to mkdir; chmod sets 0755 whatever the
	// umask is.
	chmod(expected.c_str(), 0755);
	std::string path;
	ASSERT_EQ(RuntimeDirectory(&path), B_OK);
	EXPECT_EQ(path, expected);
	EXPECT_EQ(ModeOf(path), 0700u);
}

TEST(RuntimeDirectory, FallsBackToTheCacheWithAWarning)
{
	unsetenv("XDG_RUNTIME_DIR");
	testing::internal::CaptureStderr();
	std::string path;
	ASSERT_EQ(RuntimeDirectory(&path), B_OK);
	std::string log = testing::internal::GetCapturedStderr();
	EXPECT_EQ(path, std::string(getenv("XDG_CACHE_HOME")) + "/kit-runtime");
	EXPECT_EQ(ModeOf(path), 0700u);
	EXPECT_NE(log.find("XDG_RUNTIME_DIR is not set"), std::string::npos) << log;

	// With neither variable set, the last choice is .cache in the home directory.
	unsetenv("XDG_CACHE_HOME");
	ASSERT_EQ(RuntimeDirectory(&path), B_OK);
	EXPECT_EQ(path, std::string(getenv("HOME")) + "/.cache/kit-runtime");
}

TEST(RuntimeDirectory, RefusesADirectoryThatIsNotThisUsers)
{
	std::string root = std::string(getenv("XDG_RUNTIME_DIR"));
	std::string elsewhere = kit::test::PrivateRoot() + "/elsewhere";
	// The target belongs to this user and has mode 0700, so the link itself is the only ground for
	// refusal.
	ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
	// A link planted where the directory should be.
	ASSERT_EQ(symlink(elsewhere.c_str(), (root + "/kit").c_str()), 0);
	std::string path;
	EXPECT_EQ(RuntimeDirectory(&path), B_PERMISSION_DENIED);

	// The link has been checked by now; only root can give a directory to another user for the
	// second half.
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root to make a directory of another user";
	// mkdir would fail while the link still holds the name.
	ASSERT_EQ(unlink((root + "/kit").c_str()), 0);
	ASSERT_EQ(mkdir((root + "/kit").c_str(), 0700), 0);
	// The mode stays 0700, so that only the owner is wrong.
	ASSERT_EQ(chown((root + "/kit").c_str(), 65534, 65534), 0);
	EXPECT_EQ(RuntimeDirectory(&path), B_PERMISSION_DENIED);
}

} // namespace
