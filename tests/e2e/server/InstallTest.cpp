// Installing the server: `cmake --install` of this build tree puts the
// program, a desktop entry that declares the signature, and an XDG
// autostart entry where a login session finds it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "ServerProcess.h"
#include "TestEnvironment.h"

namespace {

std::string Read(const std::string& path)
{
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

bool IsExecutable(const std::string& path)
{
	return access(path.c_str(), X_OK) == 0;
}

int Install(const std::string& prefix)
{
	bwtest::Process install("/usr/bin/cmake",
	                        {"--install", kit::test::BinaryDir(), "--prefix", prefix});
	const int status = install.Wait(120);
	EXPECT_EQ(status, 0) << install.Output() << install.Errors();
	return status;
}

void ExpectEntry(const std::string& path, const std::string& program)
{
	const std::string entry = Read(path);
	EXPECT_NE(entry.find("[Desktop Entry]"), std::string::npos) << path;
	EXPECT_NE(entry.find("\nX-Kit-Signature=application/x-vnd.orrery.Bellwether\n"),
	          std::string::npos)
	        << entry;
	EXPECT_NE(entry.find("\nExec=" + program + "\n"), std::string::npos) << entry;
	if (IsExecutable("/usr/bin/desktop-file-validate")) {
		bwtest::Process validate("/usr/bin/desktop-file-validate", {path});
		EXPECT_EQ(validate.Wait(), 0) << validate.Output() << validate.Errors();
	}
}

TEST(ServerInstall, UnderTheHomeTheAutostartEntryGoesToTheUsersConfig)
{
	const std::string prefix = std::string(getenv("HOME")) + "/.local";
	ASSERT_EQ(Install(prefix), 0);
	const std::string program = prefix + "/bin/Bellwether";
	EXPECT_TRUE(IsExecutable(program));
	EXPECT_TRUE(IsExecutable(prefix + "/bin/bellwether-send"));
	ExpectEntry(prefix + "/share/applications/Bellwether.desktop", program);
	ExpectEntry(std::string(getenv("XDG_CONFIG_HOME")) + "/autostart/Bellwether.desktop", program);
}

TEST(ServerInstall, ElsewhereTheAutostartEntryStaysUnderThePrefix)
{
	const std::string prefix = kit::test::PrivateRoot() + "/opt/bellwether";
	ASSERT_EQ(Install(prefix), 0);
	const std::string program = prefix + "/bin/Bellwether";
	EXPECT_TRUE(IsExecutable(program));
	ExpectEntry(prefix + "/share/applications/Bellwether.desktop", program);
	ExpectEntry(prefix + "/etc/xdg/autostart/Bellwether.desktop", program);
	struct stat st;
	EXPECT_NE(stat((std::string(getenv("XDG_CONFIG_HOME")) + "/autostart").c_str(), &st), 0);
}

} // namespace
