/*
 * Reads and extends the sound-events text file. Register and SoundOf both load the whole file into
 * a string while they hold a flock lock and let Find parse it, which needs no file access.
 * Register keeps its exclusive lock from the read to the end of the append, and SoundOf takes a
 * shared one, so a lookup waits for a registration under way. Register only appends, so lines
 * edited by hand stay as they are.
 */
#include "SoundEvents.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "FindDirectory.h"
#include "Trim.h"
#include "Path.h"

namespace kit {

namespace {

constexpr char kHeader[] =
        "# Sound events of the kit's programs, one per line: \"event name = sound\".\n"
        "# A sound is the path of a sound file (~/ for the home directory) or the name\n"
        "# of a sound of the freedesktop sound theme (such as message-new-instant).\n"
        "# Leave it empty for silence. Programs add their events; keep the names.\n";

// The file's text, up to the size limit.
status_t ReadAll(int fd, std::string* text)
{
	text->clear();
	char buffer[8192];
	// B_OK needs the end of the file to come while the text is still below the limit; otherwise
	// the loop runs out and the result is B_BAD_DATA.
	while (text->size() < SoundEvents::kMaxFileSize) {
		ssize_t count = read(fd, buffer, sizeof(buffer));
		if (count < 0 && errno == EINTR)
			continue;
		if (count < 0)
			return status_from_errno(errno);
		if (count == 0)
			return B_OK;
		text->append(buffer, static_cast<size_t>(count));
	}
	return B_BAD_DATA;
}

status_t WriteAll(int fd, const std::string& text)
{
	// A write may take only part of the bytes; `done` is where the next one goes on.
	size_t done = 0;
	while (done < text.size()) {
		ssize_t count = write(fd, text.data() + done, text.size() - done);
		if (count < 0 && errno == EINTR)
			continue;
		if (count < 0)
			return status_from_errno(errno);
		done += static_cast<size_t>(count);
	}
	return B_OK;
}

} // namespace

std::string SoundEvents::DefaultPath()
{
	BPath path;
	// The empty string stands for failure: Register answers it with B_ENTRY_NOT_FOUND, and in
	// SoundOf the open fails, which gives nullopt.
	if (find_directory(B_USER_SETTINGS_DIRECTORY, &path) != B_OK)
		return {};
	path.Append("kit/sound-events");
	return path.Path() ? path.Path() : std::string();
}

status_t SoundEvents::CheckName(const char* name)
{
	if (!name)
		return B_BAD_VALUE;
	// Looks at 256 bytes at most, enough to tell that a name is too long without scanning the rest
	// of it.
	std::string_view text(name, strnlen(name, kMaxNameLength + 1));
	if (text.empty() || text.size() > kMaxNameLength || text[0] == '#' || Trim(text) != text)
		return B_BAD_VALUE;
	for (char c : text) {
		if (c == '=' || c == '\n' || c == '\r')
			return B_BAD_VALUE;
	}
	return B_OK;
}

std::optional<std::string> SoundEvents::Find(std::string_view text, std::string_view name)
{
	size_t start = 0;
	while (start < text.size()) {
		size_t end = text.find('\n', start);
		if (end == std::string_view::npos)
			end = text.size();
		std::string_view line = Trim(text.substr(start, end - start));
		// Moved on before the checks below, since each `continue` relies on it.
		start = end + 1;
		if (line.empty() || line[0] == '#')
			continue;
		size_t equals = line.find('=');
		if (equals == std::string_view::npos)
			continue;
		// The first "=" splits the line, so "A = b=c" gives the name "A" and the sound "b=c". With
		// duplicate names the first line wins.
		if (Trim(line.substr(0, equals)) == name)
			return std::string(Trim(line.substr(equals + 1)));
	}
	return std::nullopt;
}

status_t SoundEvents::Register(const std::string& path, const std::string& name)
{
	status_t status = CheckName(name.c_str());
	if (status != B_OK)
		return status;
	if (path.empty())
		return B_ENTRY_NOT_FOUND;
	BPath parent;
	BPath(path.c_str()).GetParent(&parent);
	if (parent.InitCheck() == B_OK && (status = create_directory(parent.Path(), 0700)) != B_OK)
		return status;

	int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
	if (fd < 0)
		return status_from_errno(errno);
	// Two programs registering at once must not both append, nor interleave.
	while (flock(fd, LOCK_EX) < 0 && errno == EINTR) {
	}
	std::string text;
	status = ReadAll(fd, &text);
	if (status == B_OK && !Find(text, name)) {
		std::string addition;
		// Only an empty file gets the header. A last line without its line break is ended first,
		// or the new name would become part of that line's sound.
		if (text.empty())
			addition = kHeader;
		else if (text.back() != '\n')
			addition = "\n";
		addition += name + " =\n";
		if (lseek(fd, 0, SEEK_END) < 0)
			status = status_from_errno(errno);
		else
			status = WriteAll(fd, addition);
	}
	close(fd);
	return status;
}

std::optional<std::string> SoundEvents::SoundOf(const std::string& path, const std::string& name)
{
	int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return std::nullopt;
	while (flock(fd, LOCK_SH) < 0 && errno == EINTR) {
	}
	std::string text;
	status_t status = ReadAll(fd, &text);
	// Closing also releases the lock; Find works on the copy in memory.
	close(fd);
	if (status != B_OK)
		return std::nullopt;
	return Find(text, name);
}

} // namespace kit
