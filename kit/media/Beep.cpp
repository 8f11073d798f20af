#include "Beep.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "SoundEvents.h"
#include "SoundPlayer.h"

namespace {

// Appends one line to the KIT_SOUND_LOG file with a single write, so that
// lines of concurrent callers (threads or processes) never mix.
void LogBeep(const char* eventName)
{
	const char* logPath = getenv("KIT_SOUND_LOG");
	if (!logPath || logPath[0] == '\0')
		return;
	std::string line = eventName;
	for (char& c : line) {
		if (c == '\n' || c == '\r')
			c = ' ';
	}
	line += '\n';
	int fd = open(logPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
	if (fd < 0)
		return;
	ssize_t ignored;
	do {
		ignored = write(fd, line.data(), line.size());
	} while (ignored < 0 && errno == EINTR);
	close(fd);
}

} // namespace

status_t add_system_beep_event(const char* eventName, uint32)
{
	status_t status = kit::SoundEvents::CheckName(eventName);
	if (status != B_OK)
		return status;
	return kit::SoundEvents::Register(kit::SoundEvents::DefaultPath(), eventName);
}

status_t system_beep(const char* eventName)
{
	if (!eventName)
		return B_BAD_VALUE;
	LogBeep(eventName);
	kit::SoundPlayer::Default().Play(eventName);
	return B_OK;
}

status_t beep()
{
	return system_beep("Beep");
}
