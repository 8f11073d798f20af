// mail_daemon as a user runs it: watching a Maildir's new/ beside a running
// Bellwether server, as the MDA with --deliver, with a chain stored by
// --config, with broken and huge mail, and with a burst of a thousand
// messages. The notices are checked as the running server shows them, or as
// a receiver under the server's signature gets them, field by field.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include <Application.h>
#include <Messenger.h>
#include <PropertyInfo.h>

#include "Bellwether.h"
#include "MailFixture.h"
#include "ServerProcess.h"
#include "TestEnvironment.h"

using namespace mailtest;

namespace {

const std::string kMail = "Return-Path: <ann@example.org>\r\n"
                          "From: Ann Example <ann@example.org>\r\n"
                          "To: me@example.org\r\n"
                          "Subject: Re: =?UTF-8?Q?Caf=C3=A9?= tomorrow\r\n"
                          "Date: Tue, 22 Dec 2026 09:00:00 +0000\r\n"
                          "Message-ID: <1@example.org>\r\n\r\n"
                          "See you at ten.\r\n";
const char* kStoredName = "Café tomorrow 20261222090000 Ann Example";
const char* kContent = "Ann Example <ann@example.org>:\n   Re: Café tomorrow";

class MailDaemonTest : public testing::Test {
protected:
	void SetUp() override
	{
		setenv("TZ", "UTC", 1); // the children's time stamps
		// No desktop mail reader: the notices carry an empty icon ref.
		setenv("XDG_DATA_DIRS", (fRoot + "/no-system-data").c_str(), 1);
		for (const char* sub : {"/Maildir", "/Maildir/tmp", "/Maildir/new", "/Maildir/cur"})
			mkdir((fRoot + sub).c_str(), 0700);
	}

	std::vector<std::string> ChainOptions() const
	{
		return {"--maildir", fMaildir, "--folder", fFolder, "--filter", FilterAddOn()};
	}

	// A watching daemon, once it watches.
	std::unique_ptr<bwtest::Process> StartWatching()
	{
		auto daemon = std::make_unique<bwtest::Process>(DaemonProgram(), ChainOptions());
		EXPECT_TRUE(bwtest::WaitUntilTrue(
		        [&] { return daemon->Output().find("watching") != std::string::npos; }))
		        << daemon->Errors();
		return daemon;
	}

	std::string fRoot = kit::test::PrivateRoot();
	std::string fMaildir = fRoot + "/Maildir";
	std::string fFolder = fRoot + "/mail/in";
};

BMessage Ask(BMessage request)
{
	BMessage reply;
	EXPECT_EQ(BMessenger(Bellwether::kSignature).SendMessage(&request, &reply, 5'000'000, 10'000'000),
	          B_OK);
	return reply;
}

TEST_F(MailDaemonTest, AMessageMovedIntoNewReachesTheRunningServer)
{
	BApplication client("application/x-vnd.test-mail-client");
	const std::string snapshot = fRoot + "/snapshot.png";
	bwtest::Process server(bwtest::ServerProgram(), {}, {{"KIT_SNAPSHOT", snapshot}});
	ASSERT_TRUE(bwtest::WaitForServer()) << server.Errors();

	WriteFile(fMaildir + "/new/old-message", "From: old@example.org\nSubject: old\n\n");
	auto daemon = StartWatching();
	DropIntoNew(fMaildir, "1797930000.M1P1.host", kMail);

	const std::string stored = fFolder + "/" + kStoredName;
	ASSERT_TRUE(bwtest::WaitUntilFile(stored)) << daemon->Output() << daemon->Errors();
	EXPECT_EQ(ReadFile(stored), kMail);
	EXPECT_EQ(ReadFile(fMaildir + "/new/1797930000.M1P1.host"), kMail); // left as it was
	EXPECT_EQ(ListFolder(fFolder).size(), 1u); // the old message is not announced again

	BMessage count(B_COUNT_PROPERTIES);
	count.AddSpecifier(Bellwether::kMessageProperty);
	ASSERT_TRUE(bwtest::WaitUntilTrue([&] { return Ask(count).GetInt32("result", -1) == 1; }));
	BMessage content(B_GET_PROPERTY);
	content.AddSpecifier("content");
	content.AddSpecifier(Bellwether::kMessageProperty, int32(0));
	EXPECT_STREQ(Ask(content).GetString("result", ""), kContent);
	BMessage title(B_GET_PROPERTY);
	title.AddSpecifier("title");
	title.AddSpecifier(Bellwether::kMessageProperty, int32(0));
	EXPECT_STREQ(Ask(title).GetString("result", ""), "New e-mail");
	EXPECT_TRUE(bwtest::WaitUntilFile(snapshot));
	EXPECT_TRUE(daemon->Running());
}

TEST_F(MailDaemonTest, DeliversFromStandardInputWithAStoredChain)
{
	// The chain stored once; a filter that does not load is left out.
	std::string out, errors;
	std::vector<std::string> config = {"--config", "--maildir", fMaildir, "--folder", fFolder,
	                                   "--filter", fRoot + "/missing.so", "--filter", FilterAddOn()};
	ASSERT_EQ(RunDaemon(config, "/dev/null", &out, &errors), 0) << errors;
	EXPECT_NE(out.find("Send message to Bellwether"), std::string::npos) << out;
	struct stat st;
	ASSERT_EQ(stat((std::string(getenv("XDG_CONFIG_HOME")) + "/Orrery/Bellwether/mail_chain").c_str(),
	               &st),
	          0);

	WriteFile(fRoot + "/message", kMail);
	NoticeReceiver receiver;
	receiver.RunWhile([&] {
		EXPECT_EQ(RunDaemon({"--deliver"}, fRoot + "/message", &out, &errors), 0) << errors;
		EXPECT_NE(errors.find(fRoot + "/missing.so"), std::string::npos) << errors;
		EXPECT_TRUE(receiver.WaitFor(1));
	});
	std::set<std::string> delivered = ListFolder(fMaildir + "/new");
	ASSERT_EQ(delivered.size(), 1u);
	EXPECT_EQ(ReadFile(fMaildir + "/new/" + *delivered.begin()), kMail);
	EXPECT_TRUE(ListFolder(fMaildir + "/tmp").empty());
	const std::string stored = fFolder + "/" + kStoredName;
	EXPECT_EQ(ReadFile(stored), kMail);

	std::vector<BMessage> notices = receiver.Notices();
	ASSERT_EQ(notices.size(), 1u);
	EXPECT_STREQ(notices[0].GetString(Bellwether::kAppField, ""), "Mail daemon");
	EXPECT_STREQ(notices[0].GetString(Bellwether::kTitleField, ""), "New e-mail");
	EXPECT_STREQ(notices[0].GetString(Bellwether::kContentField, ""), kContent);
	EXPECT_EQ(notices[0].GetInt32(Bellwether::kIconTypeField, -1), 0);
	entry_ref click;
	ASSERT_EQ(notices[0].FindRef(Bellwether::kOnClickFileField, &click), B_OK);
	EXPECT_EQ(click.directory + "/" + click.name, stored); // the click opens the stored mail
	type_code type;
	EXPECT_NE(notices[0].GetInfo(Bellwether::kTypeField, &type), B_OK);
	EXPECT_NE(notices[0].GetInfo(Bellwether::kMessageIDField, &type), B_OK);
}

TEST_F(MailDaemonTest, BrokenAndHugeMailIsKeptAndAnnounced)
{
	const std::string huge = "From: big@example.org\nSubject: ten megabytes\n\n" +
	                         std::string(10 * 1024 * 1024, 'x') + "\n";
	const std::string noBlankLine = "From: cut@example.org\nSubject: no body";
	std::string junk(4096, '\0');
	for (size_t i = 0; i < junk.size(); i++)
		junk[i] = static_cast<char>((i * 7919) % 251);
	const std::vector<std::pair<std::string, std::string>> mails = {
	        {"huge", huge}, {"noblank", noBlankLine}, {"junk", junk}};

	NoticeReceiver receiver;
	receiver.RunWhile([&] {
		auto daemon = StartWatching();
		size_t expected = 0;
		for (auto& [name, bytes] : mails) {
			DropIntoNew(fMaildir, name, bytes);
			WriteFile(fRoot + "/" + name, bytes);
			EXPECT_EQ(RunDaemon({"--deliver", "--maildir", fMaildir, "--folder", fFolder,
			                     "--filter", FilterAddOn()},
			                    fRoot + "/" + name),
			          0);
			expected += 2;
		}
		EXPECT_TRUE(receiver.WaitFor(expected)) << daemon->Errors();
		// Still watching: one more ordinary message.
		DropIntoNew(fMaildir, "after", kMail);
		EXPECT_TRUE(receiver.WaitFor(expected + 1)) << daemon->Errors();
		EXPECT_TRUE(daemon->Running());
	});

	std::multiset<std::string> contents;
	for (const BMessage& notice : receiver.Notices())
		contents.insert(notice.GetString(Bellwether::kContentField, ""));
	EXPECT_EQ(contents.count("big@example.org:\n   ten megabytes"), 2u);
	EXPECT_EQ(contents.count("cut@example.org:\n   no body"), 2u);
	EXPECT_EQ(contents.count("<unknown sender>:\n      <no subject>"), 2u);
	EXPECT_EQ(contents.count(kContent), 1u);

	// Every message is in the Maildir and in the folder byte for byte; the
	// two copies of each are stored once.
	std::set<std::string> storedBytes;
	for (const std::string& name : ListFolder(fFolder))
		storedBytes.insert(ReadFile(fFolder + "/" + name));
	for (auto& [name, bytes] : mails) {
		EXPECT_EQ(ReadFile(fMaildir + "/new/" + name), bytes);
		EXPECT_EQ(storedBytes.count(bytes), 1u) << name;
	}
	EXPECT_EQ(ListFolder(fMaildir + "/new").size(), 2 * mails.size() + 1);
}

TEST_F(MailDaemonTest, ABurstOfAThousandIsAnnouncedAndStoredOnce)
{
	constexpr int kBurst = 1000;
	NoticeReceiver receiver;
	long peakKB = -1;
	receiver.RunWhile([&] {
		auto daemon = StartWatching();
		for (int i = 0; i < kBurst; i++) {
			WriteFile(fMaildir + "/tmp/burst-" + std::to_string(i),
			          "From: Burst <burst@example.org>\nSubject: burst " + std::to_string(i) +
			                  "\nDate: Tue, 22 Dec 2026 09:00:00 +0000\n\nbody\n");
		}
		for (int i = 0; i < kBurst; i++) {
			std::string name = "burst-" + std::to_string(i);
			ASSERT_EQ(rename((fMaildir + "/tmp/" + name).c_str(), (fMaildir + "/new/" + name).c_str()),
			          0);
		}
		EXPECT_TRUE(receiver.WaitFor(kBurst, 120)) << receiver.Notices().size();
		EXPECT_TRUE(bwtest::WaitUntilTrue([&] { return ListFolder(fFolder).size() >= kBurst; }));
		peakKB = PeakMemoryKB(daemon->Pid());
		kill(daemon->Pid(), SIGTERM);
		EXPECT_EQ(daemon->Wait(), 0);
	});

	std::set<std::string> contents;
	for (const BMessage& notice : receiver.Notices())
		contents.insert(notice.GetString(Bellwether::kContentField, ""));
	EXPECT_EQ(receiver.Notices().size(), static_cast<size_t>(kBurst)); // none twice
	EXPECT_EQ(contents.size(), static_cast<size_t>(kBurst));          // none lost
	EXPECT_EQ(ListFolder(fFolder).size(), static_cast<size_t>(kBurst));
	// Bounded: a thousand small messages take no more than a small daemon's
	// memory (it holds one message's headers at a time). Sanitizer builds
	// keep freed memory in quarantine, so only the figure is checked there.
	EXPECT_GT(peakKB, 0);
#ifndef MAIL_SANITIZED_BUILD
	EXPECT_LT(peakKB, 64 * 1024);
#endif
}

} // namespace
