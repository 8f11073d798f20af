/*
 * Watches one directory through inotify and hands out message paths one at a time. Start must
 * succeed before Next is called. It marks the files already present as seen without queueing them,
 * so Next reports later arrivals. Names flow from the kernel's events through fSeen, which drops
 * repeats, into fPending, and are turned into paths only when handed out. Next returns false on a
 * stop signal, a failed poll or the loss of the directory.
 */
#include "MaildirWatcher.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <Errors.h>

namespace {

// IN_ONLYDIR makes adding the watch fail if the path is not a directory.
constexpr uint32_t kEvents = IN_MOVED_TO | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_DELETE |
                             IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Names a Maildir reader skips: dot files are no messages.
bool IsMessageName(const char* name)
{
	return name[0] != '\0' && name[0] != '.';
}

} // namespace

MaildirWatcher::MaildirWatcher() = default;

MaildirWatcher::~MaildirWatcher()
{
	if (fInotify >= 0)
		close(fInotify);
	if (fSignals >= 0)
		close(fSignals);
}

status_t MaildirWatcher::Start(const std::string& newDirectory)
{
	fDirectory = newDirectory;
	fInotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
	if (fInotify < 0)
		return status_from_errno(errno);
	fWatch = inotify_add_watch(fInotify, fDirectory.c_str(), kEvents);
	if (fWatch < 0)
		return status_from_errno(errno);
	sigset_t stop;
	sigemptyset(&stop);
	sigaddset(&stop, SIGINT);
	sigaddset(&stop, SIGTERM);
	sigaddset(&stop, SIGHUP);
	// A signalfd reports only signals that are blocked, so the process must have blocked these
	// three; otherwise their normal action runs instead.
	fSignals = signalfd(-1, &stop, SFD_NONBLOCK | SFD_CLOEXEC);
	if (fSignals < 0)
		return status_from_errno(errno);
	// Listed after the watch began, so no message falls between the two; one
	// that arrives while the listing is made counts as there at start.
	if (DIR* directory = opendir(fDirectory.c_str())) {
		while (dirent* entry = readdir(directory)) {
			if (IsMessageName(entry->d_name))
				fSeen.insert(entry->d_name);
		}
		closedir(directory);
	}
	return B_OK;
}

bool MaildirWatcher::Next(std::string* path)
{
	// Queued names are handed out before the signal or fGone is looked at, so messages already
	// noticed still get their turn.
	while (fPending.empty()) {
		if (fGone)
			return false;
		pollfd fds[2] = {{fInotify, POLLIN, 0}, {fSignals, POLLIN, 0}};
		if (poll(fds, 2, -1) < 0) {
			if (errno == EINTR)
				continue;
			return false;
		}
		// Checked before the directory's events, so a stop request wins when both are ready.
		if (fds[1].revents & POLLIN)
			return false;
		if (fds[0].revents & POLLIN)
			ReadEvents();
	}
	*path = Locate(fPending.front());
	fPending.pop_front();
	return true;
}

// A mail reader may have moved the message to cur/ and added flags since it was queued: "17.M5" is
// then found as "17.M5:2,S". If neither place has it, the path in new/ is returned, and opening it
// is left to fail.
std::string MaildirWatcher::Locate(const std::string& name) const
{
	std::string inNew = fDirectory + "/" + name;
	struct stat st;
	if (stat(inNew.c_str(), &st) == 0)
		return inNew;
	std::string cur = fDirectory.substr(0, fDirectory.rfind('/')) + "/cur";
	// With the colon, "17.M5" does not match "17.M55:2,S".
	std::string prefix = name + ":";
	std::string found = inNew;
	if (DIR* directory = opendir(cur.c_str())) {
		while (dirent* entry = readdir(directory)) {
			if (strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0) {
				found = cur + "/" + entry->d_name;
				break;
			}
		}
		closedir(directory);
	}
	return found;
}

void MaildirWatcher::ReadEvents()
{
	alignas(inotify_event) char buffer[64 * 1024];
	for (;;) {
		ssize_t got = read(fInotify, buffer, sizeof(buffer));
		// The descriptor does not block, so once the queue is drained read fails and the loop
		// ends.
		if (got <= 0)
			return;
		for (char* at = buffer; at < buffer + got;) {
			auto* event = reinterpret_cast<inotify_event*>(at);
			// Events vary in length because the name follows the header. Stepping on here, before
			// any continue, keeps the loop moving.
			at += sizeof(inotify_event) + event->len;
			if (event->mask & IN_Q_OVERFLOW) {
				// The kernel dropped events, so the directory is listed to find names that were
				// missed.
				Rescan();
				continue;
			}
			if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
				fprintf(stderr, "mail_daemon: %s went away; stopping\n", fDirectory.c_str());
				fGone = true;
				continue;
			}
			if (event->len == 0 || !IsMessageName(event->name))
				continue;
			if (event->mask & (IN_MOVED_FROM | IN_DELETE)) {
				// Forgotten, so the same name counts as new if it appears again. An entry already
				// in fPending stays there, and Locate looks for where it went.
				fSeen.erase(event->name);
				continue;
			}
			// One file can raise several events, such as a move in and a later close after
			// writing; only the first queues it.
			if (fSeen.insert(event->name).second)
				fPending.push_back(event->name);
		}
	}
}

void MaildirWatcher::Rescan()
{
	DIR* directory = opendir(fDirectory.c_str());
	if (!directory)
		return;
	while (dirent* entry = readdir(directory)) {
		// Names known from Start or earlier events are passed over, so a rescan does not queue
		// them twice.
		if (IsMessageName(entry->d_name) && fSeen.insert(entry->d_name).second)
			fPending.push_back(entry->d_name);
	}
	closedir(directory);
}
