// The platform's mail reader path names the desktop's default mail reader:
// its desktop entry, chosen for message/rfc822, else for mailto: links; with
// none the path stays as given and names nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>

#include "Entry.h"
#include "PlatformPaths.h"
#include "StorageTestUtil.h"

namespace {

struct ReaderCase {
	const char* name;
	const char* mimeTypes;   // the reader's MimeType line; NULL: no reader
	const char* defaultFor;  // the type mimeapps.list makes it default for; NULL: none
	bool found;
};

void PrintTo(const ReaderCase& test, std::ostream* out)
{
	*out << test.name;
}

class MailReaderPathTest : public testing::TestWithParam<ReaderCase> {
protected:
	void SetUp() override
	{
		// GIO reads these at its first use, which comes in this test.
		fData = kit::test::FreshDirectory();
		setenv("XDG_DATA_DIRS", fData.c_str(), 1);
		setenv("XDG_DATA_HOME", (fData + "/home").c_str(), 1);
		fConfig = kit::test::FreshDirectory();
		setenv("XDG_CONFIG_HOME", fConfig.c_str(), 1);
		setenv("XDG_CONFIG_DIRS", fConfig.c_str(), 1);
		mkdir((fData + "/home").c_str(), 0700);
		mkdir((fData + "/home/applications").c_str(), 0700);
	}

	std::string InstallReader(const char* mimeTypes, const char* defaultFor)
	{
		std::string entry = fData + "/home/applications/mailreader.desktop";
		std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Mail Reader\n"
		                        "Exec=/bin/true %u\nIcon=mail-reader\nMimeType="
		                     << mimeTypes << "\n";
		if (defaultFor) {
			std::ofstream(fConfig + "/mimeapps.list")
			        << "[Default Applications]\n" << defaultFor << "=mailreader.desktop\n";
		}
		return entry;
	}

	std::string fData;
	std::string fConfig;
};

TEST_P(MailReaderPathTest, NamesTheDefaultMailReader)
{
	const ReaderCase& test = GetParam();
	std::string entry;
	if (test.mimeTypes)
		entry = InstallReader(test.mimeTypes, test.defaultFor);

	entry_ref ref;
	status_t status = get_ref_for_path(kit::kPlatformMailReaderPath, &ref);
	if (test.found) {
		ASSERT_EQ(status, B_OK);
		EXPECT_EQ(ref.directory + "/" + ref.name, entry);
		EXPECT_EQ(kit::MapPlatformPath(kit::kPlatformMailReaderPath), entry);
	} else {
		EXPECT_NE(status, B_OK);
		EXPECT_TRUE(ref.IsEmpty());
		EXPECT_EQ(kit::MapPlatformPath(kit::kPlatformMailReaderPath),
		          kit::kPlatformMailReaderPath);
	}
}

INSTANTIATE_TEST_SUITE_P(
        Readers, MailReaderPathTest,
        testing::Values(ReaderCase{"NoReader", nullptr, nullptr, false},
                        ReaderCase{"MessageReader", "message/rfc822;", "message/rfc822", true},
                        ReaderCase{"MailtoHandler", "x-scheme-handler/mailto;",
                                   "x-scheme-handler/mailto", true},
                        ReaderCase{"ReaderWithoutDefault", "message/rfc822;", nullptr, true},
                        ReaderCase{"NoMailType", "text/plain;", "text/plain", false},
                        // A text editor set as the default for mail is no mail reader.
                        ReaderCase{"EditorMadeDefault", "text/plain;", "message/rfc822", false}),
        [](const testing::TestParamInfo<ReaderCase>& info) { return info.param.name; });

TEST_F(MailReaderPathTest, AReaderInstalledLaterIsFound)
{
	EXPECT_EQ(kit::MapPlatformPath(kit::kPlatformMailReaderPath), kit::kPlatformMailReaderPath);
	std::string entry = InstallReader("message/rfc822;", nullptr);
	EXPECT_EQ(kit::MapPlatformPath(kit::kPlatformMailReaderPath), entry);
	// Removed again: the path is its own again.
	ASSERT_EQ(unlink(entry.c_str()), 0);
	EXPECT_EQ(kit::MapPlatformPath(kit::kPlatformMailReaderPath), kit::kPlatformMailReaderPath);
}

TEST(PlatformPathTest, OtherPathsStayAsTheyAre)
{
	for (const char* path : {"/boot/beos/apps/StyledEdit", "/boot/beos/apps/BeMail/x", "relative",
	                         "/tmp"})
		EXPECT_EQ(kit::MapPlatformPath(path), path);
	EXPECT_EQ(kit::MapPlatformPath(nullptr), "");
}

} // namespace
