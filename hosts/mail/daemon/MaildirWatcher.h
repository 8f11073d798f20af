// MaildirWatcher: the messages that arrive in a Maildir's new/ while the
// daemon runs, one name at a time, from inotify. A message arrives when it
// is renamed into new/ (IN_MOVED_TO: the Maildir way of fetchmail's MDAs,
// getmail, mbsync, offlineimap) or written there and closed
// (IN_CLOSE_WRITE). A file only linked into new/ (mail_daemon --deliver,
// which runs the chain itself) raises neither, so a watcher and --deliver
// on the same Maildir never announce a message twice. The kit's node
// monitor is not used: it reports a file when it is created, before its
// bytes are written.
//
// What it has seen is the state: the names in new/ when it started and those
// it has handed out, each forgotten when its file leaves new/ (read mail
// moves to cur/). So a message is handed out once, and what was there at
// start is not announced again. When the kernel's event queue overflows,
// new/ is listed and every name not seen is handed out.
//
// Threads: one thread calls everything. SIGINT, SIGTERM and SIGHUP must be
// blocked in every thread before Start; Next() takes them as the request
// to stop.
#pragma once

#include <deque>
#include <string>
#include <unordered_set>

#include <SupportDefs.h>

class MaildirWatcher {
public:
	MaildirWatcher();
	~MaildirWatcher();
	MaildirWatcher(const MaildirWatcher&) = delete;
	MaildirWatcher& operator=(const MaildirWatcher&) = delete;

	// Watches `newDirectory` from now on.
	status_t Start(const std::string& newDirectory);

	// Waits for the next message; true with its full path, false when asked
	// to stop (a signal) or when the folder went away. A message a mail
	// reader has already moved on to cur/ (as "name:2,FLAGS") is handed out
	// under that path.
	bool Next(std::string* path);

private:
	void ReadEvents();
	void Rescan();
	std::string Locate(const std::string& name) const;

	std::string fDirectory;
	int fInotify = -1;
	int fSignals = -1;
	int fWatch = -1;
	bool fGone = false;
	std::unordered_set<std::string> fSeen;
	std::deque<std::string> fPending;
};
