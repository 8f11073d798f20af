// From a mail to the mail reader: the filter's notice reaches a server (in
// this process, on the headless display) with the mail reader's icon, the
// mail is stored under the name the notice points at, and a click on the
// notice opens the stored mail in the desktop's mail reader (click-recorder,
// which writes down the files it was given).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <MailFileName.h>
#include <Path.h>
#include <Window.h>

#include "BellwetherDisplay.h"
#include "FilterFixture.h"
#include "InfoView.h"
#include "InfoWindow.h"
#include "MailStore.h"
#include "ServerHarness.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;
using namespace mailtest;

namespace {

const char* const kRecorder = "application/x-vnd.bellwether-test.click-recorder";

std::vector<std::string> Lines(const std::string& path)
{
	std::vector<std::string> lines;
	std::ifstream in(path);
	for (std::string line; std::getline(in, line);)
		lines.push_back(line);
	return lines;
}

TEST(MailClickTest, ClickingTheNoticeOpensTheStoredMail)
{
	SetTimeZone("UTC");
	const std::string root = kit::test::PrivateRoot();
	const std::string log = root + "/recorder.log";
	setenv("CLICK_RECORDER_LOG", log.c_str(), 1);
	const std::string recorder = kit::test::BinaryDir() + "/tests/server/clicks/click-recorder";
	const std::string applications = root + "/home/.local/share/applications";
	fs::create_directories(applications);
	const std::string entry = applications + "/click-recorder.desktop";
	std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Mail Reader\nExec=" << recorder
	                     << "\nX-Kit-Signature=" << kRecorder << "\nMimeType=message/rfc822;\n";
	std::ofstream(root + "/home/.config/mimeapps.list")
	        << "[Default Applications]\nmessage/rfc822=click-recorder.desktop\n";
	const std::string folder = root + "/mail/in";
	fs::create_directories(folder);
	const std::string maildirFile = root + "/1797930000.M1P1.host";
	std::ofstream(maildirFile) << "From: Ann Example <ann@example.org>\nSubject: Lunch\n"
	                              "Date: Tue, 22 Dec 2026 09:00:00 +0000\n\nAt noon?\n";

	bwtest::ServerHarness server;
	FakeChain chain(folder.c_str());
	BellwetherDisplay filter(nullptr, &chain.runner);
	BMessage headers = Headers({{"From", "Ann Example <ann@example.org>"},
	                            {"Subject", "Lunch"},
	                            {"Date", "Tue, 22 Dec 2026 09:00:00 +0000"}});
	BPath folderPath(folder.c_str());
	testing::internal::CaptureStdout();
	EXPECT_EQ(filter.ProcessMailMessage(nullptr, nullptr, &headers, &folderPath, "1"), B_OK);
	testing::internal::GetCapturedStdout();
	// Then the daemon stores the mail, under the name the notice names.
	std::string stored;
	ASSERT_EQ(StoreMail(maildirFile.c_str(), folder, MailFileName(&headers), &stored), B_OK);
	EXPECT_EQ(stored, folder + "/Lunch 20261222090000 Ann Example");

	// The application handles messages in order: once it answers, the
	// notice has gone on to the window.
	server.SendToApp(BMessage(Bellwether::kGetIconSize));
	server.Settle();
	ASSERT_EQ(server.CountNotices(), 1);
	InfoView* view = nullptr;
	BPoint where;
	server.Locked([&] {
		view = server.Window()->InfoViewAt(0);
		where = view->ConvertToWindow(BPoint(20, 5));
	});
	BMessage down(B_MOUSE_DOWN);
	down.AddPoint("where", where);
	down.AddInt32("buttons", 1);
	down.AddInt32("modifiers", 0);
	down.AddInt32("clicks", 1);
	testing::internal::CaptureStdout();
	BMessenger(server.Window()).SendMessage(&down);
	server.SyncWindow();
	server.SyncWindow();
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_NE(out.find("Launching Lunch 20261222090000 Ann Example"), std::string::npos) << out;

	EXPECT_TRUE(bwtest::WaitUntil([&] {
		for (const std::string& line : Lines(log)) {
			if (line == "refs " + stored)
				return true;
		}
		return false;
	}, 20.0)) << "recorded: " << Lines(log).size() << " lines";
	BMessenger(kRecorder).SendMessage(B_QUIT_REQUESTED);
}

} // namespace
