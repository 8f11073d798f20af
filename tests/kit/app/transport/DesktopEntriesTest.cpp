// Installed applications from desktop entries, and documents' default
// applications from the MIME database and mimeapps.list.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "roster/DesktopEntries.h"

using namespace kit::roster;

namespace {

std::string DataHome()
{
	return getenv("XDG_DATA_HOME");
}

void Write(const std::string& path, const std::string& text, mode_t mode = 0644)
{
	std::filesystem::create_directories(std::filesystem::path(path).parent_path());
	std::ofstream(path) << text;
	chmod(path.c_str(), mode);
}

std::string Entry(const std::string& name, const std::string& exec, const std::string& extra = "")
{
	return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n" + extra;
}

TEST(DesktopEntries, FindsAKitApplicationBySignature)
{
	std::string apps = DataHome() + "/applications";
	Write(apps + "/other.desktop", Entry("Other", "/bin/true"));
	Write(apps + "/tools/viewer.desktop",
	      Entry("Viewer", "/bin/cat %F",
	            "Icon=viewer\nX-Kit-Signature=application/x-vnd.Test-Viewer\n"));

	auto found = FindInstalledApp("application/x-vnd.test-viewer");
	ASSERT_TRUE(found.has_value());
	EXPECT_EQ(found->desktopFile, apps + "/tools/viewer.desktop");
	EXPECT_EQ(found->executable, "/bin/cat");
	EXPECT_EQ(found->exec, "/bin/cat %F");
	EXPECT_EQ(found->name, "Viewer");
	EXPECT_EQ(found->icon, "viewer");
	EXPECT_TRUE(found->IsKitApplication());

	auto byProgram = FindInstalledAppFor("/bin/cat");
	ASSERT_TRUE(byProgram.has_value());
	EXPECT_EQ(byProgram->signature, "application/x-vnd.Test-Viewer");
	EXPECT_FALSE(FindInstalledAppFor("/bin/true").has_value()); // not a kit application
	EXPECT_FALSE(FindInstalledApp("application/x-vnd.test-absent").has_value());
}

TEST(DesktopEntries, HiddenEntriesAndMissingProgramsDoNotCount)
{
	std::string apps = DataHome() + "/applications";
	Write(apps + "/gone.desktop",
	      Entry("Gone", "/bin/cat", "Hidden=true\nX-Kit-Signature=application/x-vnd.test-gone\n"));
	Write(apps + "/try.desktop",
	      Entry("Try", "/bin/cat",
	            "TryExec=/nonexistent/program\nX-Kit-Signature=application/x-vnd.test-try\n"));
	EXPECT_FALSE(FindInstalledApp("application/x-vnd.test-gone").has_value());
	EXPECT_FALSE(FindInstalledApp("application/x-vnd.test-try").has_value());
}

TEST(DesktopEntries, DefaultApplicationOfADocumentComesFromMimeappsList)
{
	std::string apps = DataHome() + "/applications";
	Write(apps + "/kit-notes.desktop",
	      Entry("Notes", "/bin/cat %f",
	            "MimeType=text/plain;\nX-Kit-Signature=application/x-vnd.test-notes\n"));
	Write(apps + "/plain-reader.desktop",
	      Entry("Reader", "/bin/more %f", "MimeType=text/plain;\n"));
	Write(std::string(getenv("XDG_CONFIG_HOME")) + "/mimeapps.list",
	      "[Default Applications]\ntext/plain=kit-notes.desktop\n");
	std::string document = std::string(getenv("HOME")) + "/notes.txt";
	Write(document, "hello\n");

	std::string type;
	auto app = DefaultAppForFile(document, &type);
	EXPECT_EQ(type, "text/plain");
	ASSERT_TRUE(app.has_value());
	EXPECT_EQ(app->signature, "application/x-vnd.test-notes");
	EXPECT_EQ(app->executable, "/bin/cat");
}

} // namespace
