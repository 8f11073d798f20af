// The mail daemon's command line:
//   mail_daemon [--maildir DIR] [--folder DIR] [--filter ADDON.so]...
//   mail_daemon --deliver [same options] < message
//   mail_daemon --config [same options]
// The options override the chain settings file for this run; --filter may
// be repeated and gives the chain's filters in order.
#pragma once

#include <string>
#include <vector>

enum class DaemonMode { kWatch, kDeliver, kConfig, kHelp };

struct DaemonOptions {
	DaemonMode mode = DaemonMode::kWatch;
	std::string maildir;              // empty: from the settings, else ~/Maildir
	std::string folder;               // empty: from the settings, else ~/mail/in
	std::vector<std::string> filters; // empty: from the settings
};

inline constexpr const char* kDaemonUsage =
        "usage: mail_daemon [--deliver | --config] [--maildir DIR] [--folder DIR]\n"
        "                   [--filter ADDON.so]...\n"
        "  (no mode)  watch DIR/new and run the chain on every message that arrives\n"
        "  --deliver  deliver the message on standard input into the Maildir and run\n"
        "             the chain on it (for fetchmail --mda, procmail, maildrop)\n"
        "  --config   store each filter's settings from its configuration panel, with\n"
        "             the Maildir, folder and filters given, in the chain settings file\n"
        "  --maildir  the Maildir to read (default ~/Maildir)\n"
        "  --folder   where processed messages are stored (default ~/mail/in)\n"
        "  --filter   a filter add-on, in chain order (repeatable)\n";

// Parses argv; false with `error` set when the command line is wrong.
bool ParseDaemonOptions(int argc, const char* const* argv, DaemonOptions* options,
                        std::string* error);
