// Installing puts the mail daemon on the path, the filter where the daemon
// looks for it, and the mail kit beside them; the installed daemon runs and,
// with no chain stored, picks up the installed filter.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "MailFixture.h"
#include "ServerProcess.h"
#include "TestEnvironment.h"

using namespace mailtest;

namespace {

TEST(MailInstallTest, InstallsTheDaemonAndTheFilter)
{
	const std::string prefix = kit::test::PrivateRoot() + "/prefix";
	bwtest::Process install("/usr/bin/cmake",
	                        {"--install", kit::test::BinaryDir(), "--prefix", prefix});
	ASSERT_EQ(install.Wait(120), 0) << install.Output() << install.Errors();

	const std::string daemon = prefix + "/bin/mail_daemon";
	EXPECT_EQ(access(daemon.c_str(), X_OK), 0);
	EXPECT_EQ(access((prefix + "/" MAIL_INSTALL_LIBDIR "/bellwether/mail_filters/BellwetherDisplay.so").c_str(), R_OK),
	          0);

	bwtest::Process help(daemon, {"--help"});
	ASSERT_EQ(help.Wait(), 0) << help.Errors();
	EXPECT_NE(help.Output().find("--deliver"), std::string::npos);

	// No chain stored and no --filter: the installed filter runs.
	const std::string root = kit::test::PrivateRoot();
	WriteFile(root + "/message", "From: a@example.org\nSubject: installed\n\n");
	std::string out, errors;
	ASSERT_EQ(RunProgram(daemon, {"--deliver", "--maildir", root + "/Maildir", "--folder", root + "/in"},
	                     root + "/message", &out, &errors),
	          0)
	        << errors;
	EXPECT_NE(out.find("email path: " + root + "/in/installed "), std::string::npos) << out;
	EXPECT_EQ(ListFolder(root + "/in").size(), 1u);
}

} // namespace
