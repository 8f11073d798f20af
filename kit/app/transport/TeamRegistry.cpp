/*
 * Publishes, reads and prunes per-process registration files, using a file lock as the sign that
 * the owner still runs. Create() writes a file and keeps its locked descriptor, while readers go
 * through ProbeTeam(), which tries the same lock and takes a refusal as proof of life. ReadTeam()
 * adds parsing to that probe, ListTeams() applies it to a whole directory and sorts the result,
 * and FindTeam() takes the first match. LaunchLock stands apart: it serializes starts per
 * signature with a lock file of its own.
 */
#include "TeamRegistry.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "ReadFully.h"

namespace kit::transport {

namespace {

// Registration files are small; anything longer is not ours.
constexpr size_t kMaxRecordSize = 8192;

// The first line must match exactly. After it, unknown keys and lines without a space are skipped,
// a repeated key overwrites the earlier value, and a missing key leaves the field as the caller
// passed it.
bool ParseTeamFile(const std::string& text, team_id team, TeamRecord* record)
{
	std::istringstream lines(text);
	std::string line;
	if (!std::getline(lines, line) || line != "kit-team 1")
		return false;
	record->team = team;
	while (std::getline(lines, line)) {
		// Only the first space separates, so "executable /opt/my app/run" keeps the space inside
		// the path.
		size_t space = line.find(' ');
		if (space == std::string::npos)
			continue;
		std::string key = line.substr(0, space);
		std::string value = line.substr(space + 1);
		if (key == "signature")
			record->signature = value;
		else if (key == "flags")
			record->flags = static_cast<uint32>(strtoul(value.c_str(), nullptr, 10));
		else if (key == "executable")
			record->executable = value;
		else if (key == "started")
			record->started = strtoll(value.c_str(), nullptr, 10);
	}
	return true;
}

bool ReadAll(int fd, std::string* text)
{
	// The extra byte tells a full record from an oversized one: 8192 bytes are accepted, 8193 are
	// refused.
	char buffer[kMaxRecordSize + 1];
	ssize_t fill = ReadFully(fd, buffer, sizeof(buffer));
	if (fill < 0 || size_t(fill) > kMaxRecordSize)
		return false;
	text->assign(buffer, size_t(fill));
	return true;
}

// Opens a team's file and tells whether its owner still runs. A dead entry
// is removed, unless a new registration replaced the file meanwhile.
enum class Probe { kAlive, kGone };

Probe ProbeTeam(const std::string& directory, team_id team, std::string* text)
{
	std::string path = TeamFilePath(directory, team);
	UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
	if (!fd)
		return Probe::kGone;
	// The lock belongs to an open file, not to a process, so a process that probes its own
	// registration also finds it locked and alive.
	if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
		if (errno != EWOULDBLOCK)
			return Probe::kGone;
		// A null text asks only for liveness. A live entry that cannot be read is reported as
		// gone, but its files stay.
		if (text && !ReadAll(fd.Get(), text))
			return Probe::kGone;
		return Probe::kAlive;
	}
	// The path may name another file than the one opened. Inode and device must both match, or the
	// unlink by name would delete a newer registration.
	struct stat opened, current;
	if (fstat(fd.Get(), &opened) == 0 && stat(path.c_str(), &current) == 0 &&
	    opened.st_ino == current.st_ino && opened.st_dev == current.st_dev) {
		unlink(TeamSocketPath(directory, team).c_str());
		unlink(path.c_str());
	}
	return Probe::kGone;
}

bool ParseTeamName(const char* name, team_id* team)
{
	char* end = nullptr;
	errno = 0;
	long value = strtol(name, &end, 10);
	// The rest after the number must be exactly ".team": "12.team" passes, while "12.sock" and
	// Create()'s temporary "12.team.new" do not.
	if (errno != 0 || end == name || strcmp(end, ".team") != 0 || value <= 0 || value > INT32_MAX)
		return false;
	*team = static_cast<team_id>(value);
	return true;
}

int64 NowNanoseconds()
{
	struct timespec now;
	clock_gettime(CLOCK_REALTIME, &now);
	return int64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace

std::string TeamFilePath(const std::string& directory, team_id team)
{
	return directory + "/" + std::to_string(team) + ".team";
}

std::string TeamSocketPath(const std::string& directory, team_id team)
{
	return directory + "/" + std::to_string(team) + ".sock";
}

bool SameSignature(const std::string& a, const std::string& b)
{
	// The sizes are compared first because strncasecmp stops after a.size() characters and would
	// let "abc" match "abcd".
	return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

status_t TeamRegistration::Create(const std::string& directory, const TeamRecord& record)
{
	// An earlier registration of this object goes first, so any failure below leaves it
	// unregistered.
	Remove();
	std::string path = TeamFilePath(directory, record.team);
	std::string temporary = path + ".new";
	UniqueFd fd(
	        open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
	if (!fd)
		return status_from_errno(errno);
	// Locked before the file appears under its real name, so nobody can see
	// it unlocked and take it for a dead entry.
	if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
		// errno is saved before unlink(), which may change it.
		status_t status = status_from_errno(errno);
		unlink(temporary.c_str());
		return status;
	}
	std::string text = "kit-team 1\nsignature " + record.signature + "\nflags " +
	                   std::to_string(record.flags) + "\nexecutable " + record.executable +
	                   "\nstarted " +
	                   std::to_string(record.started ? record.started : NowNanoseconds()) + "\n";
	if (write(fd.Get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
	    rename(temporary.c_str(), path.c_str()) != 0) {
		status_t status = status_from_errno(errno);
		unlink(temporary.c_str());
		return status;
	}
	fDirectory = directory;
	fTeam = record.team;
	// The lock lasts as long as the descriptor, so it moves into the member; closing it at return
	// would make the new entry look dead.
	fLock = std::move(fd);
	return B_OK;
}

void TeamRegistration::Remove()
{
	if (!fLock)
		return;
	// The files go while the lock is still held, so the entry is not seen unlocked under its name.
	unlink(TeamFilePath(fDirectory, fTeam).c_str());
	unlink(TeamSocketPath(fDirectory, fTeam).c_str());
	fLock.Reset();
}

std::optional<TeamRecord> ReadTeam(const std::string& directory, team_id team)
{
	std::string text;
	TeamRecord record;
	if (ProbeTeam(directory, team, &text) != Probe::kAlive || !ParseTeamFile(text, team, &record))
		return std::nullopt;
	return record;
}

bool IsTeamAlive(const std::string& directory, team_id team)
{
	// Ids of zero or less, such as the default -1, are refused without touching the directory.
	return team > 0 && ProbeTeam(directory, team, nullptr) == Probe::kAlive;
}

std::vector<TeamRecord> ListTeams(const std::string& directory)
{
	std::vector<TeamRecord> teams;
	DIR* dir = opendir(directory.c_str());
	if (!dir)
		return teams;
	while (struct dirent* entry = readdir(dir)) {
		team_id team;
		if (!ParseTeamName(entry->d_name, &team))
			continue;
		if (auto record = ReadTeam(directory, team))
			teams.push_back(std::move(*record));
	}
	closedir(dir);
	std::sort(teams.begin(), teams.end(), [](const TeamRecord& a, const TeamRecord& b) {
		// Equal start times fall back to the team id, which keeps the order independent of
		// readdir().
		return a.started != b.started ? a.started < b.started : a.team < b.team;
	});
	return teams;
}

std::optional<TeamRecord> FindTeam(const std::string& directory, const std::string& signature)
{
	for (TeamRecord& record : ListTeams(directory)) {
		if (SameSignature(record.signature, signature))
			return std::move(record);
	}
	return std::nullopt;
}

status_t LaunchLock::Acquire(const std::string& directory, const std::string& signature)
{
	// Signatures hold '/' and may be long; the file is named by a hash of the
	// lower-case signature (FNV-1a, 64 bits).
	uint64_t hash = 14695981039346656037ull;
	for (char c : signature) {
		// Lower-casing makes signatures that differ only in case share one lock. The inner cast is
		// needed because tolower() is undefined for negative char values.
		hash ^= static_cast<unsigned char>(tolower(static_cast<unsigned char>(c)));
		hash *= 1099511628211ull;
	}
	char name[64];
	snprintf(name, sizeof(name), "/launch-%016llx.lock", static_cast<unsigned long long>(hash));
	UniqueFd fd(open((directory + name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
	if (!fd)
		return status_from_errno(errno);
	// Holders keep it only while they check and register (or hand over their
	// command line), which takes milliseconds.
	while (flock(fd.Get(), LOCK_EX) != 0) {
		// A signal can interrupt the blocking wait; only then is it tried again.
		if (errno != EINTR)
			return status_from_errno(errno);
	}
	fFd = std::move(fd);
	return B_OK;
}

} // namespace kit::transport
