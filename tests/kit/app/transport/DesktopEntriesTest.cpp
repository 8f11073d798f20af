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

// Writes small desktop entries below the data directory named by the environment, then asks the
// roster functions to find them by signature, program, desktop file id or document type. Each test
// builds its files first and looks them up afterwards, comparing paths and fields with what it
// wrote. XDG_DATA_HOME must be set, and for the document test XDG_CONFIG_HOME and HOME too, since
// a std::string cannot be made from a NULL getenv result.
std::string DataHome()
{
	return getenv("XDG_DATA_HOME");
}

// Makes missing parent folders and replaces a file already there. The temporary stream closes at
// the end of its statement, so the text is written before chmod sets the exact mode, whatever the
// umask.
void Write(const std::string& path, const std::string& text, mode_t mode = 0644)
{
	std::filesystem::create_directories(std::filesystem::path(path).parent_path());
	std::ofstream(path) << text;
	chmod(path.c_str(), mode);
}

// extra lands at the end of the same group, so it may hold further keys, each ending in its own
// newline.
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

	// Asked in lower case while the entry says "Test-Viewer": signatures match without regard to
	// case, yet the result below keeps the spelling of the file.
	auto found = FindInstalledApp("application/x-vnd.test-viewer");
	ASSERT_TRUE(found.has_value());
	EXPECT_EQ(found->desktopFile, apps + "/tools/viewer.desktop");
	// The executable is the program alone; exec keeps the whole line with its %F placeholder.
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
	// /bin/cat exists, so the TryExec program, which does not, is what rules this entry out.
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
	// A second application for text/plain, so that the MIME type alone does not settle the choice
	// and the list written next has to.
	Write(apps + "/plain-reader.desktop",
	      Entry("Reader", "/bin/more %f", "MimeType=text/plain;\n"));
	Write(std::string(getenv("XDG_CONFIG_HOME")) + "/mimeapps.list",
	      "[Default Applications]\ntext/plain=kit-notes.desktop\n");
	std::string document = std::string(getenv("HOME")) + "/notes.txt";
	Write(document, "hello\n");

	std::string type;
	// Gives two results: the application as return value and the detected type through the
	// pointer.
	auto app = DefaultAppForFile(document, &type);
	EXPECT_EQ(type, "text/plain");
	ASSERT_TRUE(app.has_value());
	EXPECT_EQ(app->signature, "application/x-vnd.test-notes");
	EXPECT_EQ(app->executable, "/bin/cat");
}

TEST(DesktopEntries, DesktopFileIdsNameAnyApplication)
{
	std::string apps = DataHome() + "/applications";
	Write(apps + "/org.example.Mail.desktop", Entry("Mail", "/bin/cat %U", "Icon=mail\n"));
	Write(apps + "/kde/editor.desktop", Entry("Editor", "/bin/true %f", "Terminal=true\n"));
	// The id "kde-editor" stands for kde/editor.desktop. Neither the bare file name "editor" nor
	// the path form "kde/editor" may find it, and an empty id finds nothing.
	struct Case {
		const char* id;
		const char* found; // desktop file below apps, or nullptr
	} cases[] = {
	        {"org.example.Mail", "/org.example.Mail.desktop"},
	        {"org.example.Mail.desktop", "/org.example.Mail.desktop"},
	        {"ORG.example.mail", "/org.example.Mail.desktop"}, // case-blind when nothing matches exactly
	        {"kde-editor", "/kde/editor.desktop"},             // a sub-folder joins the id with '-'
	        {"editor", nullptr},
	        {"kde/editor", nullptr},
	        {"", nullptr},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.id);
		auto found = FindDesktopApp(test.id);
		// A nullptr in the table means the id must not be found; the path is compared only when
		// there is a result.
		ASSERT_EQ(found.has_value(), test.found != nullptr);
		if (found) {
			EXPECT_EQ(found->desktopFile, apps + test.found);
		}
	}
	// Terminal=true is read from the entry; without the key, as for Mail, it is false.
	EXPECT_TRUE(FindDesktopApp("kde-editor")->terminal);
	EXPECT_FALSE(FindDesktopApp("org.example.Mail")->terminal);
	// Any application by its program, kit application or not, and the Icon
	// of an entry whatever it starts.
	auto byProgram = FindInstalledProgram("/bin/cat");
	ASSERT_TRUE(byProgram.has_value());
	EXPECT_EQ(byProgram->icon, "mail");
	Write(apps + "/link.desktop", "[Desktop Entry]\nType=Link\nName=Site\nIcon=web\nURL=x\n");
	// A link starts no program, so it is refused as an application on the next line, while its
	// icon can still be read.
	EXPECT_EQ(DesktopEntryIcon(apps + "/link.desktop"), "web");
	EXPECT_FALSE(ReadDesktopEntry(apps + "/link.desktop").has_value());
}

} // namespace
