// mail_daemon: runs a mail chain's filter add-ons on the messages of a
// Maildir. Watching new/, or, with --deliver, as the MDA of fetchmail,
// procmail or maildrop; --config stores the chain. DaemonOptions.h has the
// command line, ChainSettings.h the settings file.
//
// The process is a kit application, so that its filters can message other
// applications by signature and the answers they get have a looper to go
// to: the main thread runs the application, one chain thread runs the
// filters (sends from a thread that is no looper wait for room instead of
// dropping a busy peer).
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include <Application.h>
#include <Errors.h>
#include <FindDirectory.h>
#include <MailChain.h>
#include <MailChainRunner.h>
#include <Path.h>

#include "ChainSettings.h"
#include "ConfigCommand.h"
#include "DaemonOptions.h"
#include "FilterChain.h"
#include "MailProcessor.h"
#include "MaildirDelivery.h"
#include "MaildirWatcher.h"

namespace {

constexpr const char* kDaemonSignature = "application/x-vnd.orrery.Bellwether-mail_daemon";
// Exit statuses an MDA's caller understands (sysexits.h).
constexpr int kExitUsage = 64;
constexpr int kExitTemporaryFailure = 75;

std::string Absolute(const std::string& path)
{
	if (path.empty() || path[0] == '/')
		return path;
	char cwd[PATH_MAX];
	if (!getcwd(cwd, sizeof(cwd)))
		return path;
	return std::string(cwd) + "/" + path;
}

std::string Home()
{
	BPath home;
	return find_directory(B_USER_DIRECTORY, &home) == B_OK ? home.Path() : "";
}

// The filter installed beside the daemon (<prefix>/bin/mail_daemon and
// <prefix>/lib/bellwether/mail_filters/BellwetherDisplay.so), or "".
std::string InstalledFilter()
{
	char self[PATH_MAX];
	ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
	if (length <= 0)
		return std::string();
	std::string bin(self, static_cast<size_t>(length));
	bin.erase(bin.rfind('/'));
	std::string prefix = bin.substr(0, bin.rfind('/'));
	for (const char* lib : {"/lib", "/lib64", "/" BELLWETHER_INSTALL_LIBDIR}) {
		std::string candidate = prefix + lib + "/bellwether/mail_filters/BellwetherDisplay.so";
		struct stat st;
		if (stat(candidate.c_str(), &st) == 0)
			return candidate;
	}
	return std::string();
}

void SetMeta(BMailChain* chain, const char* field, const std::string& value)
{
	chain->MetaData()->RemoveName(field);
	chain->MetaData()->AddString(field, value.c_str());
}

// The chain for this run: the settings file, then the options over it,
// then the defaults for what neither gives.
void BuildChain(const DaemonOptions& options, const std::string& settingsPath, BMailChain* chain)
{
	status_t loaded = LoadChainSettings(settingsPath, chain);
	if (loaded != B_OK && loaded != B_ENTRY_NOT_FOUND)
		fprintf(stderr, "mail_daemon: %s is no chain settings file (%s); ignoring it\n",
		        settingsPath.c_str(), status_text(loaded));
	if (!options.maildir.empty())
		SetMeta(chain, "maildir", Absolute(options.maildir));
	if (!options.folder.empty())
		SetMeta(chain, "path", Absolute(options.folder));
	if (!options.filters.empty()) {
		BMailChain previous;
		for (int32 i = 0; i < chain->CountFilters(); i++)
			previous.AddFilter(chain->FilterAddOn(i), *chain->FilterSettings(i));
		chain->RemoveFilters();
		for (const std::string& filter : options.filters) {
			std::string path = Absolute(filter);
			BMessage settings;
			for (int32 i = 0; i < previous.CountFilters(); i++) {
				if (path == previous.FilterAddOn(i))
					settings = *previous.FilterSettings(i);
			}
			chain->AddFilter(path.c_str(), settings);
		}
	}
	const char* value = NULL;
	if (chain->MetaData()->FindString("maildir", &value) != B_OK)
		SetMeta(chain, "maildir", Home() + "/Maildir");
	if (chain->MetaData()->FindString("path", &value) != B_OK)
		SetMeta(chain, "path", Home() + "/mail/in");
	if (chain->CountFilters() == 0 && loaded != B_OK) {
		std::string installed = InstalledFilter();
		if (!installed.empty())
			chain->AddFilter(installed.c_str(), BMessage());
	}
}

int Deliver(BMailChain* chain, const std::string& maildir)
{
	std::string delivered;
	if (status_t status = DeliverToMaildir(STDIN_FILENO, maildir, &delivered); status != B_OK) {
		fprintf(stderr, "mail_daemon: cannot deliver into %s: %s\n", maildir.c_str(),
		        status_text(status));
		return kExitTemporaryFailure;
	}
	// The message is safe in new/ now; what the chain does cannot lose it.
	BMailChainRunner runner(chain);
	FilterChain filters(chain, &runner);
	filters.Load();
	MailProcessor(chain, &filters).Process(delivered);
	return 0;
}

int Watch(BMailChain* chain, const std::string& maildir)
{
	if (status_t status = MakeMaildir(maildir); status != B_OK) {
		fprintf(stderr, "mail_daemon: cannot use %s as a Maildir: %s\n", maildir.c_str(),
		        status_text(status));
		return 1;
	}
	BMailChainRunner runner(chain);
	FilterChain filters(chain, &runner);
	if (filters.Load() == 0)
		fprintf(stderr, "mail_daemon: no filters in the chain; messages are only stored\n");
	MaildirWatcher watcher;
	if (status_t status = watcher.Start(maildir + "/new"); status != B_OK) {
		fprintf(stderr, "mail_daemon: cannot watch %s/new: %s\n", maildir.c_str(),
		        status_text(status));
		return 1;
	}
	printf("mail_daemon: watching %s/new\n", maildir.c_str());
	fflush(stdout);
	MailProcessor processor(chain, &filters);
	std::string path;
	while (watcher.Next(&path))
		processor.Process(path);
	return 0;
}

} // namespace

int main(int argc, char** argv)
{
	DaemonOptions options;
	std::string error;
	if (!ParseDaemonOptions(argc, argv, &options, &error)) {
		fprintf(stderr, "mail_daemon: %s\n%s", error.c_str(), kDaemonUsage);
		return kExitUsage;
	}
	if (options.mode == DaemonMode::kHelp) {
		fputs(kDaemonUsage, stdout);
		return 0;
	}

	const std::string settingsPath = ChainSettingsPath();
	BMailChain chain;
	BuildChain(options, settingsPath, &chain);
	if (options.mode == DaemonMode::kConfig)
		return RunConfig(&chain, settingsPath);

	const char* value = "";
	chain.MetaData()->FindString("maildir", &value);
	const std::string maildir = value;
	chain.MetaData()->FindString("path", &value);
	if (status_t status = create_directory(value, 0700); status != B_OK)
		fprintf(stderr, "mail_daemon: cannot make the folder %s: %s\n", value,
		        status_text(status));

	// Stop signals reach the watcher through its signalfd: blocked in every
	// thread, the kit's included, from here on.
	sigset_t stop;
	sigemptyset(&stop);
	sigaddset(&stop, SIGINT);
	sigaddset(&stop, SIGTERM);
	sigaddset(&stop, SIGHUP);
	pthread_sigmask(SIG_BLOCK, &stop, nullptr);

	BApplication app(kDaemonSignature);
	int status = 0;
	std::thread chainThread([&] {
		status = options.mode == DaemonMode::kDeliver ? Deliver(&chain, maildir)
		                                              : Watch(&chain, maildir);
		be_app->PostMessage(B_QUIT_REQUESTED);
	});
	app.Run();
	chainThread.join();
	return status;
}
