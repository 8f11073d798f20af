// Installing: `cmake --install` of this build tree puts the programs, a
// desktop entry that declares the server's signature, an XDG autostart entry
// where a login session finds it, and the kit (shared libraries, headers,
// pkg-config files) that other programs build against.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ServerProcess.h"
#include "TestEnvironment.h"

namespace {

using kit::test::ReadFile;

bool IsFile(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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
	const std::string entry = ReadFile(path);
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

std::string RealPath(const std::string& path)
{
	char* real = realpath(path.c_str(), nullptr);
	std::string result = real ? real : path;
	free(real);
	return result;
}

// The ELF files (programs, libraries, add-ons) installed below `root`;
// links (a library's development name) are left out.
std::vector<std::string> InstalledBinaries(const std::string& root)
{
	std::vector<std::string> found;
	for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
		if (!entry.is_regular_file() || entry.is_symlink())
			continue;
		std::ifstream in(entry.path(), std::ios::binary);
		char magic[4] = {};
		if (in.read(magic, 4) && memcmp(magic, "\x7f" "ELF", 4) == 0)
			found.push_back(entry.path().string());
	}
	return found;
}

// What the dynamic loader makes of `binary`'s needed libraries (without
// running it): name => resolved path, or "not found".
std::map<std::string, std::string> ResolvedLibraries(const std::string& binary)
{
	bwtest::Process ldd("/usr/bin/ldd", {binary});
	EXPECT_EQ(ldd.Wait(), 0) << binary << ": " << ldd.Errors();
	std::map<std::string, std::string> resolved;
	std::istringstream lines(ldd.Output());
	for (std::string line; std::getline(lines, line);) {
		const size_t arrow = line.find(" => ");
		if (arrow == std::string::npos)
			continue;
		const std::string name = line.substr(line.find_first_not_of(" \t"),
		                                     arrow - line.find_first_not_of(" \t"));
		std::string path = line.substr(arrow + 4);
		path = path.substr(0, path.find(" ("));
		resolved[name] = path == "not found" ? path : RealPath(path);
	}
	return resolved;
}

// Moving the installed tree elsewhere keeps it working: every program,
// library and add-on finds what it needs, and whatever the tree itself
// holds (the kit's libraries, the deliverables' own) is taken from the tree,
// not from the build.
TEST(KitInstall, EveryInstalledBinaryFindsItsLibrariesInThePrefix)
{
	const std::string prefix = kit::test::PrivateRoot() + "/moved/here";
	ASSERT_EQ(Install(prefix), 0);
	const std::string root = RealPath(prefix) + "/";
	const std::vector<std::string> binaries = InstalledBinaries(prefix);
	std::set<std::string> installedNames;
	for (const auto& entry : std::filesystem::recursive_directory_iterator(prefix))
		installedNames.insert(entry.path().filename().string());

	for (const char* program : {"Bellwether", "hey", "listattr", "bellwether-send"})
		EXPECT_TRUE(IsExecutable(prefix + "/bin/" + program)) << program;
	for (const std::string& binary : binaries) {
		for (const auto& [name, path] : ResolvedLibraries(binary)) {
			EXPECT_NE(path, "not found") << binary << " needs " << name;
			if (path != "not found" && installedNames.count(name) != 0) {
				EXPECT_EQ(path.rfind(root, 0), 0u) << binary << " loads " << path;
			}
		}
	}
}

TEST(KitInstall, AProgramBuildsAgainstTheInstalledKitWithPkgConfig)
{
	const std::string prefix = kit::test::PrivateRoot() + "/opt/kit";
	ASSERT_EQ(Install(prefix), 0);
	const std::string libdir = prefix + "/" KIT_INSTALL_LIBDIR;
	for (const char* header : {"Message.h", "Looper.h", "Rect.h", "Path.h", "Window.h", "X11Display.h"})
		EXPECT_TRUE(IsFile(prefix + "/include/kit/" + header)) << header;
	// What only the x11 backend itself uses stays out of the installed headers.
	EXPECT_FALSE(IsFile(prefix + "/include/kit/X11Connection.h"));

	const std::map<std::string, std::string> env = {{"PKG_CONFIG_PATH", libdir + "/pkgconfig"}};
	bwtest::Process flags("/usr/bin/pkg-config", {"--cflags", "--libs", "bellwether-kit-storage"}, env);
	ASSERT_EQ(flags.Wait(), 0) << flags.Errors();
	std::vector<std::string> args = {"-std=c++20", KIT_INSTALL_PROGRAM_DIR "/UsesTheKit.cpp",
	                                 "-o", kit::test::PrivateRoot() + "/uses-the-kit",
	                                 "-Wl,-rpath," + libdir};
	std::istringstream words(flags.Output() + " " KIT_TEST_PROGRAM_FLAGS);
	for (std::string word; words >> word;)
		args.push_back(word);
	bwtest::Process build(KIT_CXX_COMPILER, args);
	ASSERT_EQ(build.Wait(180), 0) << build.Output() << build.Errors();

	bwtest::Process run(kit::test::PrivateRoot() + "/uses-the-kit", {});
	EXPECT_EQ(run.Wait(), 0) << run.Errors();
	EXPECT_EQ(run.Output(), "kit.txt 29\n");
}

} // namespace
