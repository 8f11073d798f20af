// The XDG base directories as the kit reads them from the environment: a
// variable counts only when absolute, lists keep their absolute entries in
// order, and the runtime directory has no default.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "XdgDirectories.h"

namespace {

struct ListCase {
	const char* value; // NULL: unset
	std::vector<std::string> directories;
};

class XdgListTest : public testing::TestWithParam<ListCase> {
protected:
	void TearDown() override { unsetenv("KIT_TEST_XDG_LIST"); }
};

TEST_P(XdgListTest, KeepsTheAbsoluteEntriesInOrder)
{
	if (GetParam().value)
		setenv("KIT_TEST_XDG_LIST", GetParam().value, 1);
	else
		unsetenv("KIT_TEST_XDG_LIST");
	EXPECT_EQ(kit::XdgDirectoryList("KIT_TEST_XDG_LIST", "/usr/local/share:/usr/share"),
	          GetParam().directories);
}

INSTANTIATE_TEST_SUITE_P(Lists, XdgListTest,
	testing::Values(ListCase{nullptr, {"/usr/local/share", "/usr/share"}},
	                ListCase{"", {"/usr/local/share", "/usr/share"}},
	                ListCase{"/opt/share", {"/opt/share"}},
	                ListCase{"relative::/a:/b/:", {"/a", "/b/"}},
	                ListCase{"relative", {}}));

TEST(XdgDirectories, AUserDirectoryTakesOnlyAnAbsoluteVariable)
{
	const std::string home = getenv("HOME");
	setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
	EXPECT_EQ(kit::XdgConfigHome(), "/somewhere/config");
	setenv("XDG_CONFIG_HOME", "relative/config", 1);
	EXPECT_EQ(kit::XdgConfigHome(), home + "/.config");
	unsetenv("XDG_STATE_HOME");
	EXPECT_EQ(kit::XdgStateHome(), home + "/.local/state");
	unsetenv("HOME");
	EXPECT_EQ(kit::HomeDirectory().front(), '/'); // from the password entry
	setenv("HOME", home.c_str(), 1);
}

TEST(XdgDirectories, TheRuntimeDirectoryHasNoDefault)
{
	const std::string runtime = getenv("XDG_RUNTIME_DIR");
	EXPECT_EQ(kit::XdgRuntimeDirectory(), runtime);
	setenv("XDG_RUNTIME_DIR", "relative", 1);
	EXPECT_EQ(kit::XdgRuntimeDirectory(), "");
	unsetenv("XDG_RUNTIME_DIR");
	EXPECT_EQ(kit::XdgRuntimeDirectory(), "");
	setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

} // namespace
