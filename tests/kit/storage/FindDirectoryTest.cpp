/*
 * Checks which path find_directory gives for each kind of directory, depending on HOME and the XDG
 * environment variables, and how create_directory makes nested directories. The tests change the
 * environment of the whole process, so each one sets or clears the XDG variables it relies on
 * before it looks anything up.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "FindDirectory.h"
#include "Path.h"
#include "StorageTestUtil.h"
#include "TestEnvironment.h"

namespace {

// Folds status and path into one string, so that a single comparison covers both and a failure
// shows the error number.
std::string Find(directory_which which, bool create = false)
{
	BPath path;
	status_t status = find_directory(which, &path, create);
	return status == B_OK ? path.Path() : "error " + std::to_string(status);
}

// stat follows links, so a link to a directory counts as one. A path that can't be examined gives
// false.
bool IsDirectory(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(FindDirectory, SettingsFollowXdgConfigHomeAndAreCreatedWhenAsked)
{
	// Neither "elsewhere" nor "config" exists yet, so creating the directory takes two levels.
	std::string config = kit::test::FreshDirectory() + "/elsewhere/config";
	setenv("XDG_CONFIG_HOME", config.c_str(), 1);
	EXPECT_EQ(Find(B_USER_SETTINGS_DIRECTORY), config);
	// Without the create flag the lookup names the path but leaves the disk alone.
	EXPECT_FALSE(IsDirectory(config));
	EXPECT_EQ(Find(B_USER_SETTINGS_DIRECTORY, true), config);
	EXPECT_TRUE(IsDirectory(config));
	struct stat st;
	ASSERT_EQ(stat(config.c_str(), &st), 0);
	// The mask drops the file type bits. What remains must give access to the owner alone.
	EXPECT_EQ(st.st_mode & 0777, 0700u);
}

struct XdgCase {
	directory_which which;
	const char* variable;
	const char* homeDefault; // relative to HOME
};

void PrintTo(const XdgCase& c, std::ostream* os)
{
	*os << c.variable;
}

class UserDirectories : public testing::TestWithParam<XdgCase> {};

TEST_P(UserDirectories, UseTheVariableOrTheDefaultAndIgnoreRelativeValues)
{
	const XdgCase& c = GetParam();
	std::string home = getenv("HOME");
	// The value is returned although nothing needs to exist there. A relative value counts as no
	// value: XDG_CONFIG_HOME set to "relative/value" gives HOME plus "/.config", just as when it
	// is unset.
	setenv(c.variable, "/absolute/value", 1);
	EXPECT_EQ(Find(c.which), "/absolute/value");
	setenv(c.variable, "relative/value", 1);
	EXPECT_EQ(Find(c.which), home + "/" + c.homeDefault);
	unsetenv(c.variable);
	EXPECT_EQ(Find(c.which), home + "/" + c.homeDefault);
}

INSTANTIATE_TEST_SUITE_P(
        Xdg, UserDirectories,
        testing::Values(XdgCase{B_USER_SETTINGS_DIRECTORY, "XDG_CONFIG_HOME", ".config"},
                        XdgCase{B_USER_DATA_DIRECTORY, "XDG_DATA_HOME", ".local/share"},
                        XdgCase{B_USER_CACHE_DIRECTORY, "XDG_CACHE_HOME", ".cache"},
                        XdgCase{B_USER_STATE_DIRECTORY, "XDG_STATE_HOME", ".local/state"}));

TEST(FindDirectory, SystemAndOtherDirectories)
{
	// The first absolute element wins: "relative" is passed over, "/opt/share" is returned and
	// "/usr/share" is not reached.
	setenv("XDG_DATA_DIRS", "relative:/opt/share:/usr/share", 1);
	EXPECT_EQ(Find(B_SYSTEM_DATA_DIRECTORY), "/opt/share");
	unsetenv("XDG_DATA_DIRS");
	EXPECT_EQ(Find(B_SYSTEM_DATA_DIRECTORY), "/usr/share");
	unsetenv("XDG_CONFIG_DIRS");
	EXPECT_EQ(Find(B_SYSTEM_SETTINGS_DIRECTORY), "/etc/xdg");
	EXPECT_EQ(Find(B_USER_DIRECTORY), getenv("HOME"));
	// The runtime directory has no default to fall back on, so an unset variable is an error.
	unsetenv("XDG_RUNTIME_DIR");
	EXPECT_EQ(Find(B_USER_RUNTIME_DIRECTORY), "error " + std::to_string(B_ENTRY_NOT_FOUND));
	BPath path;
	EXPECT_EQ(find_directory(static_cast<directory_which>(1), &path), B_BAD_VALUE);
	// The path and its terminating null must fit into the buffer. Any HOME longer than three
	// characters is too long for these 4 bytes.
	char small[4];
	EXPECT_EQ(find_directory(B_USER_DIRECTORY, 0, false, small, sizeof(small)), B_BUFFER_OVERFLOW);
}

TEST(CreateDirectory, CreatesEveryLevelAndRefusesAFileInTheWay)
{
	std::string root = kit::test::FreshDirectory();
	std::string deep = root + "/a/b/c/d";
	EXPECT_EQ(create_directory(deep.c_str(), 0777), B_OK);
	EXPECT_TRUE(IsDirectory(deep));
	EXPECT_EQ(create_directory(deep.c_str(), 0777), B_OK); // already there
	// Puts a regular file where the next call needs a directory to hold "sub".
	FILE* file = fopen((root + "/a/file").c_str(), "w");
	ASSERT_NE(file, nullptr);
	fclose(file);
	EXPECT_EQ(create_directory((root + "/a/file/sub").c_str(), 0777), B_NOT_A_DIRECTORY);
	EXPECT_EQ(create_directory(nullptr, 0777), B_BAD_VALUE);
}

} // namespace
