/*
 * Finds a program's icon by matching its real path against the programs that desktop entries
 * start. ApplicationIcon keeps the matches in one table shared by all threads and rebuilds it when
 * the application folders' modification times change. A rebuild walks the folders in order of
 * precedence, reduces each entry's commands to a program with ExecProgram and resolves it to a
 * real path. DesktopEntryIcon reads a single entry and bypasses the table.
 */
#include "DesktopEntries.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "KeyFile.h"

namespace kit {

namespace {

// The top folders have depth 0, so entries up to three levels below them are read. As stat follows
// links, this also ends the walk through a folder linked into itself.
constexpr int kMaxFolderDepth = 3;
constexpr size_t kMaxEntries = 8192;

// A variable set to nothing counts as unset.
std::string Environment(const char* name, const std::string& fallback)
{
	const char* value = getenv(name);
	return value && *value ? value : fallback;
}

// The order is the precedence: the user's own folder comes first and wins in ScanFolder. Empty and
// relative parts of the list are dropped, so "/a::b:/c" gives only /a and /c.
std::vector<std::string> ApplicationFolders()
{
	std::vector<std::string> folders;
	const std::string home = Environment("HOME", "");
	std::string dataHome = Environment("XDG_DATA_HOME", home.empty() ? "" : home + "/.local/share");
	if (!dataHome.empty())
		folders.push_back(dataHome + "/applications");
	std::string dirs = Environment("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
	size_t start = 0;
	while (start <= dirs.size()) {
		size_t colon = dirs.find(':', start);
		std::string part =
		        dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
		if (!part.empty() && part[0] == '/')
			folders.push_back(part + "/applications");
		if (colon == std::string::npos)
			break;
		start = colon + 1;
	}
	return folders;
}

// Both the table's keys and the looked-up executable go through here, so a program reached by a
// symbolic link still matches. A path that does not exist gives an empty string.
std::string RealPath(const std::string& path)
{
	char resolved[PATH_MAX];
	if (!realpath(path.c_str(), resolved))
		return {};
	return resolved;
}

// A bare program name resolved through $PATH, as a launcher would.
std::string ResolveProgram(const std::string& program)
{
	if (program.empty())
		return {};
	// A relative path with a slash, such as bin/tool, has no known starting folder and is refused.
	if (program.find('/') != std::string::npos)
		return program[0] == '/' ? RealPath(program) : std::string();
	std::string path = Environment("PATH", "/usr/local/bin:/usr/bin:/bin");
	size_t start = 0;
	while (start <= path.size()) {
		size_t colon = path.find(':', start);
		std::string folder =
		        path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
		if (!folder.empty() && folder[0] == '/') {
			std::string candidate = folder + "/" + program;
			struct stat info;
			// Execute permission for anyone is enough, and the first match in $PATH ends the
			// search.
			if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
			    (info.st_mode & 0111))
				return RealPath(candidate);
		}
		if (colon == std::string::npos)
			break;
		start = colon + 1;
	}
	return {};
}

// What the cache knows: the program each entry starts, with its icon, and
// the folders' modification times it was built from.
struct ProgramTable {
	std::map<std::string, struct timespec> folderTimes;
	std::map<std::string, std::string> iconByProgram; // real path → Icon
};
// Guards gTable. It is held during a rebuild too, so other callers wait for the new table instead
// of scanning again.
std::mutex gTableMutex;
ProgramTable gTable;

void ScanFolder(const std::string& folder, int depth, size_t* count, ProgramTable* table)
{
	DIR* directory = opendir(folder.c_str());
	if (!directory)
		return;
	std::vector<std::string> names;
	while (dirent* item = readdir(directory)) {
		std::string name = item->d_name;
		if (name.empty() || name[0] == '.')
			continue;
		names.push_back(name);
	}
	// Closed before any recursion, so nested folders do not pile up open directories.
	closedir(directory);
	// readdir gives no fixed order; sorting makes the winner among entries for the same program
	// predictable.
	std::sort(names.begin(), names.end());
	for (const std::string& name : names) {
		if (*count >= kMaxEntries)
			return;
		std::string path = folder + "/" + name;
		struct stat info;
		if (stat(path.c_str(), &info) != 0)
			continue;
		if (S_ISDIR(info.st_mode)) {
			if (depth < kMaxFolderDepth)
				ScanFolder(path, depth + 1, count, table);
			continue;
		}
		if (!S_ISREG(info.st_mode) || !name.ends_with(".desktop"))
			continue;
		// Counts entries before loading them, so unreadable ones also use up the limit.
		++*count;
		KeyFile file;
		if (!file.Load(path))
			continue;
		std::string icon = file.Value("Desktop Entry", "Icon");
		if (icon.empty())
			continue;
		// An entry can register two paths, one for each key. emplace never replaces an icon
		// already there.
		for (const char* key : {"TryExec", "Exec"}) {
			std::string program = ResolveProgram(ExecProgram(file.Value("Desktop Entry", key)));
			// The earlier folder wins, as with desktop file ids.
			if (!program.empty())
				table->iconByProgram.emplace(program, icon);
		}
	}
}

// Folders that do not exist are left out, so one that appears or vanishes changes the map's size
// and is noticed.
std::map<std::string, struct timespec> FolderTimes(const std::vector<std::string>& folders)
{
	std::map<std::string, struct timespec> times;
	for (const std::string& folder : folders) {
		struct stat info;
		if (stat(folder.c_str(), &info) == 0)
			times[folder] = info.st_mtim;
	}
	return times;
}

bool SameTimes(const std::map<std::string, struct timespec>& a,
               const std::map<std::string, struct timespec>& b)
{
	if (a.size() != b.size())
		return false;
	// Maps iterate in key order and the sizes are equal, so the two can be walked side by side.
	for (auto left = a.begin(), right = b.begin(); left != a.end(); ++left, ++right) {
		if (left->first != right->first || left->second.tv_sec != right->second.tv_sec ||
		    left->second.tv_nsec != right->second.tv_nsec)
			return false;
	}
	return true;
}

} // namespace

std::string ExecProgram(std::string_view exec)
{
	// Undo the key file escapes first (\s \t \n \r \\), then the Exec
	// quoting of the first word.
	std::string value;
	for (size_t i = 0; i < exec.size(); i++) {
		if (exec[i] == '\\' && i + 1 < exec.size()) {
			char next = exec[++i];
			switch (next) {
				case 's':
					value += ' ';
					break;
				case 't':
					value += '\t';
					break;
				case 'n':
					value += '\n';
					break;
				case 'r':
					value += '\r';
					break;
				default:
					value += '\\';
					value += next;
			}
		} else {
			value += exec[i];
		}
	}
	size_t i = value.find_first_not_of(" \t");
	if (i == std::string::npos)
		return {};
	std::string word;
	if (value[i] == '"') {
		// For "/opt/My\sApp/run" %U in quotes as shown, the first pass has made \s a space, and
		// this loop returns /opt/My App/run. Without the quotes the word would end at /opt/My.
		for (i++; i < value.size() && value[i] != '"'; i++) {
			if (value[i] == '\\' && i + 1 < value.size())
				i++;
			word += value[i];
		}
		return i < value.size() ? word : std::string(); // an unclosed quote: no program
	}
	for (; i < value.size() && value[i] != ' ' && value[i] != '\t'; i++)
		word += value[i];
	return word;
}

std::string DesktopEntryIcon(const std::string& desktopFile)
{
	KeyFile file;
	if (!file.Load(desktopFile))
		return {};
	return file.Value("Desktop Entry", "Icon");
}

std::string ApplicationIcon(const std::string& executable)
{
	std::string program = RealPath(executable);
	if (program.empty())
		return {};
	std::vector<std::string> folders = ApplicationFolders();
	// Read before the scan: a folder that changes during it then differs from the stored time, and
	// the next call scans again.
	std::map<std::string, struct timespec> times = FolderTimes(folders);
	std::lock_guard lock(gTableMutex);
	// The second test covers a first call with no folders at all, when both time maps are empty
	// and equal.
	if (!SameTimes(times, gTable.folderTimes) || gTable.iconByProgram.empty()) {
		ProgramTable table;
		table.folderTimes = times;
		// Shared by all folders, so the limit holds for the whole scan and earlier folders use it
		// first.
		size_t count = 0;
		for (const std::string& folder : folders)
			ScanFolder(folder, 0, &count, &table);
		gTable = std::move(table);
	}
	auto found = gTable.iconByProgram.find(program);
	// Returned as a copy made under the lock, since a later rebuild destroys the table's strings.
	return found == gTable.iconByProgram.end() ? std::string() : found->second;
}

} // namespace kit
