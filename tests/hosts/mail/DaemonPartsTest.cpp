// The mail daemon's parts on real files: storing under the mail kit's name,
// delivering into a Maildir, the chain settings file, the command line and
// the watcher of new/.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>

#include <MailChain.h>
#include <Message.h>

#include "ChainSettings.h"
#include "DaemonOptions.h"
#include "MailStore.h"
#include "MaildirDelivery.h"
#include "MaildirWatcher.h"
#include "TestEnvironment.h"

namespace {

using kit::test::ReadFile;

// Opening the stream empties a file that already exists, so a second call rewrites the same file
// in place instead of making a new one. The temporary stream closes at the end of the statement,
// which means the text is in the file before the next step looks at it. The parent directory has
// to exist already.
void Write(const std::string& path, const std::string& text)
{
	std::ofstream(path, std::ios::binary) << text;
}

constexpr auto List = kit::test::ListFolder;

class DaemonPartsTest : public testing::Test {
protected:
	// GoogleTest builds a new fixture for each test, so this initializer runs once per test,
	// before the body.
	std::string fRoot = kit::test::PrivateRoot();
};

TEST_F(DaemonPartsTest, StoresACopyAndNeverOverwrites)
{
	Write(fRoot + "/one", "From: a\n\none\n");
	Write(fRoot + "/two", "From: a\n\ntwo\n");
	std::string folder = fRoot + "/mail/in";
	std::string first, again, second;
	// The test does not create mail/in itself, so this first call also expects StoreMail to make
	// the folder.
	ASSERT_EQ(StoreMail((fRoot + "/one").c_str(), folder, "Lunch 20261222090000 Ann", &first),
	          B_OK);
	EXPECT_EQ(first, folder + "/Lunch 20261222090000 Ann");
	EXPECT_EQ(ReadFile(first), "From: a\n\none\n");
	// The same message again is kept once; another under the same name gets
	// a number.
	ASSERT_EQ(StoreMail((fRoot + "/one").c_str(), folder, "Lunch 20261222090000 Ann", &again),
	          B_OK);
	EXPECT_EQ(again, first);
	// The name is taken by a file with different content, so the new copy gets " 2" appended; the
	// numbering starts at 2 because the unnumbered file counts as the first.
	ASSERT_EQ(StoreMail((fRoot + "/two").c_str(), folder, "Lunch 20261222090000 Ann", &second),
	          B_OK);
	EXPECT_EQ(second, folder + "/Lunch 20261222090000 Ann 2");
	EXPECT_EQ(ReadFile(first), "From: a\n\none\n");
	EXPECT_EQ(ReadFile(second), "From: a\n\ntwo\n");
	// Three successful calls leave two files, since the repeated message reused the first one.
	EXPECT_EQ(List(folder).size(), 2u);
	EXPECT_EQ(ReadFile(fRoot + "/one"), "From: a\n\none\n"); // the source is untouched
	// Only failure is required for a missing source; the exact error code is left open.
	EXPECT_NE(StoreMail((fRoot + "/missing").c_str(), folder, "x", &second), B_OK);
}

TEST_F(DaemonPartsTest, DeliversThroughTmpIntoNew)
{
	std::string maildir = fRoot + "/Maildir";
	std::string message = "From: a@example.org\nSubject: hi\n\n";
	message += std::string(300 * 1024, 'x'); // more than one read
	Write(fRoot + "/input", message);
	int input = open((fRoot + "/input").c_str(), O_RDONLY);
	ASSERT_GE(input, 0);
	std::string delivered;
	ASSERT_EQ(DeliverToMaildir(input, maildir, &delivered), B_OK);
	close(input);

	// Searching backwards from position 0 can match only at the very start, so a result of 0 means
	// "begins with new/".
	EXPECT_EQ(delivered.rfind(maildir + "/new/", 0), 0u);
	EXPECT_EQ(ReadFile(delivered), message);
	// Delivery must move the message out of tmp/, not leave a second copy behind.
	EXPECT_TRUE(List(maildir + "/tmp").empty());
	EXPECT_EQ(List(maildir + "/new").size(), 1u);
	struct stat st;
	// Nothing is ever delivered into cur/, but it must exist: the test hands over a bare path and
	// relies on the delivery to lay out the whole Maildir.
	EXPECT_EQ(stat((maildir + "/cur").c_str(), &st), 0);

	// A second delivery gets a name of its own.
	std::string again;
	// The input is opened afresh because the first delivery read the earlier descriptor to its
	// end.
	input = open((fRoot + "/input").c_str(), O_RDONLY);
	ASSERT_EQ(DeliverToMaildir(input, maildir, &again), B_OK);
	close(input);
	EXPECT_NE(again, delivered);
	EXPECT_EQ(List(maildir + "/new").size(), 2u);
}

TEST_F(DaemonPartsTest, ChainSettingsRoundTrip)
{
	std::string path = fRoot + "/config/Orrery/Bellwether/mail_chain";
	BMailChain chain;
	chain.MetaData()->AddString("path", "/home/ann/mail/in");
	chain.MetaData()->AddString("maildir", "/home/ann/Maildir");
	BMessage settings;
	settings.AddInt32("level", 3);
	chain.AddFilter("/lib/a.so", BMessage());
	chain.AddFilter("/lib/b.so", settings);
	// The settings file lies several directories deep and the test makes none of them, so saving
	// has to create the parents.
	ASSERT_EQ(SaveChainSettings(path, chain), B_OK);

	BMailChain read;
	ASSERT_EQ(LoadChainSettings(path, &read), B_OK);
	EXPECT_STREQ(read.MetaData()->GetString("path", ""), "/home/ann/mail/in");
	EXPECT_STREQ(read.MetaData()->GetString("maildir", ""), "/home/ann/Maildir");
	ASSERT_EQ(read.CountFilters(), 2);
	EXPECT_STREQ(read.FilterAddOn(0), "/lib/a.so");
	EXPECT_STREQ(read.FilterAddOn(1), "/lib/b.so");
	// The first filter was added with an empty message. Checking that it is still empty shows that
	// the level of 3 stayed with the second filter.
	EXPECT_EQ(read.FilterSettings(0)->CountNames(B_ANY_TYPE), 0);
	EXPECT_EQ(read.FilterSettings(1)->GetInt32("level", 0), 3);

	// The same path now holds text that is no chain. Damaged and absent files must give different
	// codes, so that a caller can tell them apart.
	Write(path, "not a chain");
	EXPECT_EQ(LoadChainSettings(path, &read), B_BAD_DATA);
	EXPECT_EQ(LoadChainSettings(path + ".missing", &read), B_ENTRY_NOT_FOUND);
}

// One command line without the program name. The mode and filter count are compared only when
// valid is true, so in the refused rows they are mere fillers.
struct OptionsCase {
	std::vector<const char*> argv;
	bool valid;
	DaemonMode mode;
	size_t filters;
};

void PrintTo(const OptionsCase& test, std::ostream* out)
{
	for (const char* arg : test.argv)
		*out << arg << ' ';
}

class DaemonOptionsTest : public testing::TestWithParam<OptionsCase> {};

TEST_P(DaemonOptionsTest, Parses)
{
	// The parser receives its arguments as main() would, with the program name first: {"--help"}
	// becomes a count of 2. No null pointer closes the array, so the count alone marks its end.
	std::vector<const char*> argv = {"mail_daemon"};
	argv.insert(argv.end(), GetParam().argv.begin(), GetParam().argv.end());
	DaemonOptions options;
	std::string error;
	bool valid = ParseDaemonOptions(static_cast<int>(argv.size()), argv.data(), &options, &error);
	EXPECT_EQ(valid, GetParam().valid) << error;
	if (valid) {
		EXPECT_EQ(options.mode, GetParam().mode);
		EXPECT_EQ(options.filters.size(), GetParam().filters);
	} else {
		EXPECT_FALSE(error.empty());
	}
}

// An empty command line means watching, and --filter may be repeated. The last four rows are
// refused: two modes at once, an option without its value, an empty value and an unknown option.
INSTANTIATE_TEST_SUITE_P(
        CommandLines, DaemonOptionsTest,
        testing::Values(OptionsCase{{}, true, DaemonMode::kWatch, 0},
                        OptionsCase{{"--deliver", "--maildir", "/m", "--folder", "/f", "--filter",
                                     "a.so", "--filter", "b.so"},
                                    true, DaemonMode::kDeliver, 2},
                        OptionsCase{{"--config", "--filter", "a.so"}, true, DaemonMode::kConfig, 1},
                        OptionsCase{{"--help"}, true, DaemonMode::kHelp, 0},
                        OptionsCase{{"--deliver", "--config"}, false, DaemonMode::kWatch, 0},
                        OptionsCase{{"--maildir"}, false, DaemonMode::kWatch, 0},
                        OptionsCase{{"--filter", ""}, false, DaemonMode::kWatch, 0},
                        OptionsCase{{"--verbose"}, false, DaemonMode::kWatch, 0}));

TEST_F(DaemonPartsTest, WatcherHandsOutEachArrivalOnce)
{
	std::string maildir = fRoot + "/Maildir";
	ASSERT_EQ(MakeMaildir(maildir), B_OK);
	// Written before Start(), so it must not be handed out, neither now nor after the rewrite
	// below.
	Write(maildir + "/new/already-there", "old");
	MaildirWatcher watcher;
	ASSERT_EQ(watcher.Start(maildir + "/new"), B_OK);

	// Renamed in from tmp/, the Maildir way.
	Write(maildir + "/tmp/moved", "m");
	ASSERT_EQ(rename((maildir + "/tmp/moved").c_str(), (maildir + "/new/moved").c_str()), 0);
	// Written in place, then written again.
	Write(maildir + "/new/written", "w");
	Write(maildir + "/new/written", "w again");
	// Linked in: whoever links runs the chain itself.
	Write(maildir + "/tmp/linked", "l");
	ASSERT_EQ(link((maildir + "/tmp/linked").c_str(), (maildir + "/new/linked").c_str()), 0);
	// Dot files are no messages; a rewritten old message is not new.
	Write(maildir + "/new/.hidden", "h");
	Write(maildir + "/new/already-there", "old, rewritten");
	// Read and moved to cur/, then a message of the same name arrives again.
	ASSERT_EQ(rename((maildir + "/new/moved").c_str(), (maildir + "/cur/moved:2,S").c_str()), 0);
	Write(maildir + "/tmp/moved", "m2");
	ASSERT_EQ(rename((maildir + "/tmp/moved").c_str(), (maildir + "/new/moved").c_str()), 0);
	// This last arrival is the end marker for the loop below: anything handed out wrongly before
	// it shows up in the list, without waiting for a time-out.
	Write(maildir + "/tmp/last", "end");
	ASSERT_EQ(rename((maildir + "/tmp/last").c_str(), (maildir + "/new/last").c_str()), 0);

	std::vector<std::string> handed;
	std::string path;
	// Next() is first called after all the changes above, so the watcher must have kept them since
	// Start(). The empty() test comes first because back() needs at least one element.
	while (handed.empty() || handed.back() != maildir + "/new/last") {
		ASSERT_TRUE(watcher.Next(&path));
		handed.push_back(path);
	}
	// "moved" appears twice, once per arrival, while "written" appears once despite two writes.
	EXPECT_EQ(handed, (std::vector<std::string>{maildir + "/new/moved", maildir + "/new/written",
	                                            maildir + "/new/moved", maildir + "/new/last"}));
}

TEST_F(DaemonPartsTest, WatcherFollowsAMessageTheReaderMovedOn)
{
	std::string maildir = fRoot + "/Maildir";
	ASSERT_EQ(MakeMaildir(maildir), B_OK);
	MaildirWatcher watcher;
	ASSERT_EQ(watcher.Start(maildir + "/new"), B_OK);
	Write(maildir + "/tmp/1.M1.host", "m");
	ASSERT_EQ(rename((maildir + "/tmp/1.M1.host").c_str(), (maildir + "/new/1.M1.host").c_str()), 0);
	// A mail reader takes it before the daemon gets to it.
	ASSERT_EQ(rename((maildir + "/new/1.M1.host").c_str(), (maildir + "/cur/1.M1.host:2,S").c_str()),
	          0);
	std::string path;
	ASSERT_TRUE(watcher.Next(&path));
	// By the time Next() runs, the path in new/ is gone. The message must be found in cur/ under
	// its old name plus the ":2,S" flags the reader added.
	EXPECT_EQ(path, maildir + "/cur/1.M1.host:2,S");
	EXPECT_EQ(ReadFile(path), "m");
}

} // namespace
