// The Bellwether mail filter with a fake chain and header messages: the
// notice it sends (exact fields, in order, as a receiver under the server's
// signature gets them), the mail it leaves alone, what it prints, and that
// it answers B_OK whatever happens.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <ostream>
#include <string>

#include <Entry.h>
#include <FindDirectory.h>
#include <MailFileName.h>
#include <Path.h>

#include "BellwetherDisplay.h"
#include "ConfigView.h"
#include "FilterFixture.h"
#include "TestEnvironment.h"

using namespace mailtest;

namespace {

// Drives the filter's ProcessMailMessage in this process and checks what comes out: the notices a
// receiver gets, the text on standard output and the headers afterwards. SetUp lays out mail
// folders under a test root and pins the time zone and the data directories, so that stamps and
// icons do not depend on the machine. Process starts a receiver, builds a chain and a filter on
// it, runs one mail and collects the notices; the parameterised cases feed it from a table. Tests
// that need another order, or no receiver at all, build the chain and the filter themselves.
class BellwetherDisplayTest : public testing::Test {
protected:
	void SetUp() override
	{
		// File names carry a local time stamp, so the zone must be fixed before a mail is
		// processed: 09:00:00 +0000 then reads 090000.
		SetTimeZone("UTC");
		// No mail reader installed unless a test installs one.
		fRoot = kit::test::PrivateRoot();
		// Points at a directory that is not created here, so desktop entries installed on the
		// machine cannot supply an icon where a test expects an empty one.
		setenv("XDG_DATA_DIRS", (fRoot + "/no-system-data").c_str(), 1);
		fFolder = fRoot + "/mail/in";
		ASSERT_EQ(create_directory(fFolder.c_str(), 0700), B_OK);
		// The DESTINATION cases need this second folder on disk: a click ref into a folder that
		// does not exist comes out empty, as the FolderMissing case shows.
		ASSERT_EQ(create_directory((fRoot + "/mail/lists").c_str(), 0700), B_OK);
	}

	// Runs the filter of a chain with folder `chainFolder` on `headers`;
	// the notices a receiver got.
	std::vector<BMessage> Process(BMessage* headers, const char* chainFolder, std::string* out)
	{
		// Must exist before the filter runs, since notices are addressed to the signature this
		// object registers. They wait in its queue until Collect.
		NoticeReceiver receiver;
		FakeChain chain(chainFolder);
		// Declared after the chain whose runner it is given, so it is destroyed first and the
		// runner outlives it.
		BellwetherDisplay filter(nullptr, &chain.runner);
		BPath folder(chainFolder ? chainFolder : "");
		testing::internal::CaptureStdout();
		// EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
		// returning a vector cannot do. Going on also ends the capture of standard output.
		EXPECT_EQ(filter.ProcessMailMessage(nullptr, nullptr, headers, &folder, "uid"), B_OK);
		*out = testing::internal::GetCapturedStdout();
		// Collect posts a quit request behind the notices already queued and runs the application,
		// so the loop ends once those have been handled.
		return receiver.Collect();
	}

	std::string fRoot;
	std::string fFolder;
};

TEST_F(BellwetherDisplayTest, SendsTheNoticeWithExactlyItsFields)
{
	BMessage headers = Headers({{"From", "\"Ann Example\" <ann@example.org>"},
	                            {"Subject", "Re: Lunch?"},
	                            {"Date", "Tue, 22 Dec 2026 09:00:00 +0000"}});
	std::string out;
	std::vector<BMessage> notices = Process(&headers, fFolder.c_str(), &out);
	ASSERT_EQ(notices.size(), 1u);
	const BMessage& notice = notices[0];
	// Compares the whole list, so an extra, missing or reordered field fails, not just a wrong
	// value.
	EXPECT_EQ(FieldNames(notice), (std::vector<std::string>{"app", "title", "content", "iconRef",
	                                                        "iconType", "onClickFile"}));
	EXPECT_STREQ(notice.GetString("app", ""), "Mail daemon");
	EXPECT_STREQ(notice.GetString("title", ""), "New e-mail");
	EXPECT_STREQ(notice.GetString("content", ""),
	             "\"Ann Example\" <ann@example.org>:\n   Re: Lunch?");
	// The fallback of -1 differs from the expected 0, so a missing field cannot pass for a right
	// one.
	EXPECT_EQ(notice.GetInt32("iconType", -1), 0);
	entry_ref icon, click;
	ASSERT_EQ(notice.FindRef("iconRef", &icon), B_OK);
	EXPECT_TRUE(icon.IsEmpty()); // no mail reader here
	ASSERT_EQ(notice.FindRef("onClickFile", &click), B_OK);
	EXPECT_EQ(click.directory, fFolder);
	// The file name drops the "Re: " that the content above keeps, and takes only the sender's
	// name without the address.
	EXPECT_EQ(click.name, "Lunch? 20261222090000 Ann Example");

	const std::string path = fFolder + "/Lunch? 20261222090000 Ann Example";
	EXPECT_NE(out.find("BMessage("), std::string::npos) << out;
	EXPECT_NE(out.find("Subject = string(\"Re: Lunch?\")"), std::string::npos) << out;
	// The newline matters: "email path: " also contains "path: " and the folder, but there the
	// file name follows the folder instead of the line's end.
	EXPECT_NE(out.find("path: " + fFolder + "\n"), std::string::npos) << out;
	EXPECT_NE(out.find("email path: " + path + "\n"), std::string::npos) << out;
	// The dump comes first, the mail's path last.
	EXPECT_LT(out.find("BMessage("), out.find("path: "));
	// 13 is the 12 characters of "email path: " plus the newline, so the substring is exactly the
	// last line of the output.
	EXPECT_EQ(out.substr(out.size() - path.size() - 13), "email path: " + path + "\n");
}

// One mail and what should come of it. A header value may contain "$ROOT", which the test replaces
// with its root directory, as that is not known when the table is written.
struct NoticeCase {
	const char* name;
	std::vector<std::pair<const char*, const char*>> headers;
	const char* chainFolder; // NULL: the chain has no "path"
	// When false, content and clickPath are not looked at.
	bool sent;
	const char* content;
	const char* clickPath;   // relative to the test's root; "" for an empty ref
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of the struct's raw bytes.
void PrintTo(const NoticeCase& test, std::ostream* out)
{
	*out << test.name;
}

// Uses WithParamInterface because the fixture already derives from testing::Test; TestWithParam
// would bring in a second Test base.
class NoticeCaseTest : public BellwetherDisplayTest,
                       public testing::WithParamInterface<NoticeCase> {};

TEST_P(NoticeCaseTest, Announces)
{
	const NoticeCase& test = GetParam();
	BMessage headers;
	for (auto& [name, value] : test.headers) {
		std::string text = value;
		// Only the first "$ROOT" in a value is replaced; the 5 below is its length.
		size_t root = text.find("$ROOT");
		if (root != std::string::npos)
			text.replace(root, 5, fRoot);
		headers.AddString(name, text.c_str());
	}
	// Copied before the run, because the filter gets a pointer to the headers and can add to them.
	BMessage before = headers;
	// Kept in a local so that the pointer from c_str() stays valid for the whole Process call. A
	// NULL folder is passed on as NULL, not as an empty path.
	std::string chainFolder = test.chainFolder ? fRoot + test.chainFolder : "";
	std::string out;
	std::vector<BMessage> notices =
	        Process(&headers, test.chainFolder ? chainFolder.c_str() : nullptr, &out);
	if (!test.sent) {
		EXPECT_TRUE(notices.empty());
		// Spam: nothing printed after the paths, and the headers unchanged.
		EXPECT_EQ(out.find("email path:"), std::string::npos);
		EXPECT_EQ(headers.CountNames(B_ANY_TYPE), before.CountNames(B_ANY_TYPE));
		return;
	}
	// Has to be fatal, as the lines below index the first notice.
	ASSERT_EQ(notices.size(), 1u);
	EXPECT_STREQ(notices[0].GetString("content", ""), test.content);
	entry_ref click;
	ASSERT_EQ(notices[0].FindRef("onClickFile", &click), B_OK);
	if (test.clickPath[0] == '\0')
		EXPECT_TRUE(click.IsEmpty()) << click.directory << "/" << click.name;
	else
		EXPECT_EQ(click.directory + "/" + click.name, fRoot + test.clickPath);
}

constexpr const char* kDate = "Tue, 22 Dec 2026 09:00:00 +0000";

// The spam rows show a case-sensitive match on "[Spam" at the very start: "[Spammy" is dropped,
// while "[spam]" and " [Spam]" are announced. Subjects reach the content untouched, so the leading
// space gives four spaces after the line break instead of three. A DESTINATION header wins over
// the chain's folder, with or without its final slash. A missing folder does not stop the notice,
// it only empties the click ref. GoogleTest takes the names from the lambda at the end, so they
// must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
        Mails, NoticeCaseTest,
        testing::Values(
                NoticeCase{"SpamTagged", {{"From", "x@spam.example"}, {"Subject", "[Spam] Buy"}, {"Date", kDate}},
                           "/mail/in", false, "", ""},
                NoticeCase{"SpamPrefixOnly", {{"From", "x@spam.example"}, {"Subject", "[Spammy"}, {"Date", kDate}},
                           "/mail/in", false, "", ""},
                NoticeCase{"SpamLowerCase", {{"From", "a@example.org"}, {"Subject", "[spam] fine"}, {"Date", kDate}},
                           "/mail/in", true, "a@example.org:\n   [spam] fine",
                           "/mail/in/fine 20261222090000 a@example.org"},
                NoticeCase{"SpaceBeforeBracket", {{"From", "a@example.org"}, {"Subject", " [Spam] fine"}, {"Date", kDate}},
                           "/mail/in", true, "a@example.org:\n    [Spam] fine",
                           "/mail/in/fine 20261222090000 a@example.org"},
                NoticeCase{"NoFromNoSubject", {{"Date", kDate}}, "/mail/in", true,
                           "<unknown sender>:\n      <no subject>",
                           "/mail/in/No Subject 20261222090000 "},
                NoticeCase{"RawFromKept", {{"From", "\"<Bob/O'Brien!>\" <bob@example.org>"}, {"Subject", "hi"}, {"Date", kDate}},
                           "/mail/in", true, "\"<Bob/O'Brien!>\" <bob@example.org>:\n   hi",
                           "/mail/in/hi 20261222090000 _Bob_O_Brien__"},
                NoticeCase{"DestinationWithoutSlash", {{"Subject", "hi"}, {"Date", kDate}, {"DESTINATION", "$ROOT/mail/lists"}},
                           "/mail/in", true, "<unknown sender>:\n   hi",
                           "/mail/lists/hi 20261222090000 "},
                NoticeCase{"DestinationWithSlash", {{"Subject", "hi"}, {"Date", kDate}, {"DESTINATION", "$ROOT/mail/lists/"}},
                           "/mail/in", true, "<unknown sender>:\n   hi",
                           "/mail/lists/hi 20261222090000 "},
                NoticeCase{"FolderMissing", {{"Subject", "hi"}, {"Date", kDate}}, "/mail/nowhere", true,
                           "<unknown sender>:\n   hi", ""}),
        [](const testing::TestParamInfo<NoticeCase>& info) { return info.param.name; });

TEST_F(BellwetherDisplayTest, WithoutAFolderThePathIsTheBareName)
{
	// The bare name resolves against the current directory.
	ASSERT_EQ(create_directory((fRoot + "/cwd").c_str(), 0700), B_OK);
	// Has to happen before Process, since the relative name is resolved while the filter builds
	// the click ref.
	ASSERT_EQ(chdir((fRoot + "/cwd").c_str()), 0);
	BMessage headers = Headers({{"Subject", "hi"}, {"Date", kDate}});
	std::string out;
	std::vector<BMessage> notices = Process(&headers, nullptr, &out);
	ASSERT_EQ(notices.size(), 1u);
	// With no sender the name ends in the space that follows the time stamp.
	EXPECT_NE(out.find("email path: hi 20261222090000 \n"), std::string::npos) << out;
	entry_ref click;
	ASSERT_EQ(notices[0].FindRef("onClickFile", &click), B_OK);
	char resolved[4096];
	// The ref holds the resolved directory, so a symbolic link in the root's path would make a
	// comparison with the plain string fail.
	ASSERT_NE(realpath((fRoot + "/cwd").c_str(), resolved), nullptr);
	EXPECT_EQ(click.directory, resolved);
	EXPECT_EQ(click.name, "hi 20261222090000 ");
}

TEST_F(BellwetherDisplayTest, MarksMailWithTheDefaultMailReadersIcon)
{
	std::string applications = fRoot + "/home/.local/share/applications";
	ASSERT_EQ(create_directory(applications.c_str(), 0700), B_OK);
	// The temporary stream is closed at the end of this statement, so the entry is complete on
	// disk before the filter looks for a reader.
	std::ofstream(applications + "/reader.desktop")
	        << "[Desktop Entry]\nType=Application\nName=Reader\nExec=/bin/true %u\n"
	           "Icon=mail-reader\nMimeType=message/rfc822;\n";
	BMessage headers = Headers({{"Subject", "hi"}, {"Date", kDate}});
	std::string out;
	std::vector<BMessage> notices = Process(&headers, fFolder.c_str(), &out);
	ASSERT_EQ(notices.size(), 1u);
	entry_ref icon;
	ASSERT_EQ(notices[0].FindRef("iconRef", &icon), B_OK);
	// The icon ref names the reader's desktop entry itself, not an image file.
	EXPECT_EQ(icon.directory + "/" + icon.name, applications + "/reader.desktop");
}

TEST_F(BellwetherDisplayTest, NoServerStillGivesOk)
{
	// No NoticeReceiver is created here, so this test runs nothing under the server's signature.
	FakeChain chain(fFolder.c_str());
	BellwetherDisplay filter(nullptr, &chain.runner);
	// Leaves out the Date on purpose; the last check looks for the one the filter fills in.
	BMessage headers = Headers({{"From", "a@example.org"}, {"Subject", "hi"}});
	BPath folder(fFolder.c_str());
	testing::internal::CaptureStdout();
	EXPECT_EQ(filter.ProcessMailMessage(nullptr, nullptr, &headers, &folder, nullptr), B_OK);
	testing::internal::GetCapturedStdout();
	// The missing date was added, and the chain goes on with it.
	EXPECT_STREQ(headers.GetString("Date", ""), "Fri, 1 Jan 1970 00:00:00 +0000 CET");
}

TEST_F(BellwetherDisplayTest, FolderIsReadOnceAndInitCheckIsAlwaysOk)
{
	FakeChain chain(fFolder.c_str());
	BellwetherDisplay filter(nullptr, &chain.runner);
	// Swaps the path after the filter is built. The click ref must still point into the first
	// folder, which holds only if the constructor has already read it.
	chain.chain.MetaData()->RemoveName("path");
	chain.chain.MetaData()->AddString("path", "/elsewhere");
	// Filled beforehand to show that InitCheck leaves the caller's error text alone.
	BString untouched("kept");
	EXPECT_EQ(filter.InitCheck(&untouched), B_OK);
	EXPECT_STREQ(untouched.String(), "kept");
	EXPECT_EQ(filter.InitCheck(), B_OK);

	// Created after the filter, so the notice arrives only if the filter looks for the server when
	// it handles a mail, not when it is constructed.
	NoticeReceiver receiver;
	BMessage headers = Headers({{"Subject", "hi"}, {"Date", kDate}});
	testing::internal::CaptureStdout();
	// Without a folder argument, the folder in the click ref can only come from the chain's meta
	// data.
	filter.ProcessMailMessage(nullptr, nullptr, &headers, nullptr, nullptr);
	testing::internal::GetCapturedStdout();
	std::vector<BMessage> notices = receiver.Collect();
	ASSERT_EQ(notices.size(), 1u);
	entry_ref click;
	ASSERT_EQ(notices[0].FindRef("onClickFile", &click), B_OK);
	EXPECT_EQ(click.directory, fFolder);
}

TEST_F(BellwetherDisplayTest, Exports)
{
	FakeChain chain(fFolder.c_str());
	BMessage settings;
	// The caller owns the returned filter and deletes it through the base class.
	BMailFilter* filter = instantiate_mailfilter(&settings, &chain.runner);
	ASSERT_NE(dynamic_cast<BellwetherDisplay*>(filter), nullptr);
	delete filter;

	char name[kMailFilterNameLength];
	// Filling the buffer with 'x' leaves no terminator in it, so the comparison shows that the
	// function wrote both the text and its end.
	memset(name, 'x', sizeof(name));
	EXPECT_EQ(descriptive_name(nullptr, name), B_OK);
	EXPECT_STREQ(name, "Send message to Bellwether");
}

} // namespace
