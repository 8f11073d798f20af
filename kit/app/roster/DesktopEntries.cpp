/*
 * Finds installed applications by walking the applications directories anew for each lookup and
 * turning desktop entries into AppEntry values. ForEachEntry does the walk, settles which file
 * owns an id and hands loaded entries to a visitor; the lookups by signature, program or id are
 * visitors that copy out the entry they want. LoadEntry and EntryFromInfo do the conversion for
 * the walk, for a single path and for a document's default application, so these agree on what
 * counts as an application. DesktopEntryIcon goes round them and reads the key file directly.
 */
#include "DesktopEntries.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <strings.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <vector>

#include "XdgDirectories.h"

namespace kit::roster {

namespace {

constexpr int kMaxDepth = 4; // subdirectories of an applications directory

std::vector<std::string> ApplicationDirectories()
{
	std::vector<std::string> directories = {kit::XdgDataHome() + "/applications"};
	for (const std::string& data : kit::XdgDataDirs())
		directories.push_back(data + "/applications");
	return directories;
}

// Takes over a string allocated by GLib: copies it, then frees it. NULL becomes an empty string,
// so a missing key needs no check at the call.
std::string Owned(char* text)
{
	std::string result = text ? text : "";
	g_free(text);
	return result;
}

// Borrows `info`; the caller still releases it. An entry marked hidden or without a command line
// gives nothing, while a missing name, icon or signature just leaves its field empty.
std::optional<AppEntry> EntryFromInfo(GDesktopAppInfo* info)
{
	if (!info || g_desktop_app_info_get_is_hidden(info))
		return std::nullopt;
	AppEntry entry;
	const char* filename = g_desktop_app_info_get_filename(info);
	entry.desktopFile = filename ? filename : "";
	const char* exec = g_app_info_get_commandline(G_APP_INFO(info));
	entry.exec = exec ? exec : "";
	entry.signature = Owned(g_desktop_app_info_get_string(info, "X-Kit-Signature"));
	const char* name = g_app_info_get_name(G_APP_INFO(info));
	entry.name = name ? name : "";
	entry.icon = Owned(g_desktop_app_info_get_string(info, "Icon"));
	entry.terminal = g_desktop_app_info_get_boolean(info, "Terminal");
	const char* id = g_app_info_get_id(G_APP_INFO(info));
	entry.id = id ? id : "";
	// The program is the Exec line's first word (GIO's own answer keeps
	// only its base name).
	gchar** argv = nullptr;
	// "viewer %U" looks up "viewer" in PATH, and "env A=1 viewer" yields the path of env. When the
	// line does not split or the program is not in PATH, `executable` stays empty but the entry is
	// still returned: it can be found by signature or id, not by program.
	if (!entry.exec.empty() && g_shell_parse_argv(entry.exec.c_str(), nullptr, &argv, nullptr)) {
		const char* program = argv[0];
		if (program && program[0]) {
			entry.executable = program[0] == '/' ? std::string(program)
			                                     : Owned(g_find_program_in_path(program));
		}
		g_strfreev(argv);
	}
	if (entry.exec.empty())
		return std::nullopt;
	return entry;
}

std::optional<AppEntry> LoadEntry(const std::string& path)
{
	// NULL for entries that are not applications or whose TryExec is missing.
	GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(path.c_str());
	std::optional<AppEntry> entry = EntryFromInfo(info);
	if (info)
		g_object_unref(info);
	return entry;
}

// Every visible entry once, in lookup order; `visit` returns true to stop.
void ForEachEntry(const std::function<bool(const AppEntry&)>& visit)
{
	// Shared by the whole walk, across directories, which is what lets an entry in an earlier
	// directory shadow a later one.
	std::set<std::string> seenIds;
	bool stop = false;
	std::function<void(const std::filesystem::path&, const std::string&, int)> walk =
	        [&](const std::filesystem::path& directory, const std::string& prefix, int depth) {
		        // With the error code a missing or unreadable directory does not throw; it simply
		        // contributes no children.
		        std::error_code error;
		        std::vector<std::filesystem::directory_entry> children;
		        for (auto iterator = std::filesystem::directory_iterator(directory, error);
		             !error && iterator != std::filesystem::directory_iterator();
		             iterator.increment(error))
			        children.push_back(*iterator);
		        // Directory order is arbitrary. Sorting makes the first match the same on every
		        // call.
		        std::sort(children.begin(), children.end());
		        for (const auto& child : children) {
			        if (stop)
				        return;
			        std::string leaf = child.path().filename().string();
			        // Subdirectories become part of the id: "kde/viewer.desktop" is visited as
			        // "kde-viewer.desktop". The top directory has depth 0, so the deepest one read
			        // has depth 4; since is_directory follows symbolic links, this limit also ends
			        // a link that leads back up the tree.
			        if (child.is_directory(error)) {
				        if (depth < kMaxDepth)
					        walk(child.path(), prefix + leaf + "-", depth + 1);
				        continue;
			        }
			        if (child.path().extension() != ".desktop")
				        continue;
			        // The desktop-file id: the first directory that has it wins,
			        // even when its entry is hidden.
			        if (!seenIds.insert(prefix + leaf).second)
				        continue;
			        if (auto entry = LoadEntry(child.path().string())) {
				        // The id comes from the place in the tree, replacing what GIO reported, so
				        // that it matches the key used for shadowing.
				        entry->id = prefix + leaf;
				        stop = visit(*entry);
			        }
		        }
	        };
	for (const std::string& directory : ApplicationDirectories()) {
		if (stop)
			break;
		walk(directory, "", 0);
	}
}

// Without the size test "app" would equal "apple", because strncasecmp looks at no more than the
// length of `a`.
bool SameText(const std::string& a, const std::string& b)
{
	return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// Two paths to one file match, for instance through a symbolic link. Equal text matches without
// touching the disk; otherwise a path that does not exist counts as different rather than
// throwing.
bool SameFile(const std::string& a, const std::string& b)
{
	std::error_code error;
	return a == b || std::filesystem::equivalent(a, b, error);
}

} // namespace

std::optional<AppEntry> FindInstalledApp(const std::string& signature)
{
	std::optional<AppEntry> found;
	ForEachEntry([&](const AppEntry& entry) {
		// The first test matters for an empty `signature`, which would otherwise match the first
		// program that declares none.
		if (!entry.IsKitApplication() || !SameText(entry.signature, signature))
			return false;
		found = entry;
		return true;
	});
	return found;
}

std::optional<AppEntry> FindInstalledAppFor(const std::string& executable)
{
	std::optional<AppEntry> found;
	ForEachEntry([&](const AppEntry& entry) {
		// An empty `executable` means the program was not resolved, so it must not match an empty
		// argument by equal text.
		if (!entry.IsKitApplication() || entry.executable.empty() ||
		    !SameFile(entry.executable, executable))
			return false;
		found = entry;
		return true;
	});
	return found;
}

std::optional<AppEntry> FindInstalledProgram(const std::string& executable)
{
	std::optional<AppEntry> found;
	ForEachEntry([&](const AppEntry& entry) {
		if (entry.executable.empty() || !SameFile(entry.executable, executable))
			return false;
		found = entry;
		return true;
	});
	return found;
}

std::optional<AppEntry> FindDesktopApp(const std::string& id)
{
	if (id.empty() || id.find('/') != std::string::npos)
		return std::nullopt;
	// "org.example.Viewer" and "org.example.Viewer.desktop" both look for the latter.
	const std::string wanted = id.ends_with(".desktop") ? id : id + ".desktop";
	// Desktop-file ids are case-sensitive; a signature may have been written
	// in another case, so an exact match wins and a case-blind one follows.
	std::optional<AppEntry> exact, loose;
	ForEachEntry([&](const AppEntry& entry) {
		if (entry.id == wanted) {
			exact = entry;
			return true;
		}
		// Keeps the first case-blind match but goes on, so an exact match in a later directory
		// still wins. Without an exact match the whole tree is walked.
		if (!loose && SameText(entry.id, wanted))
			loose = entry;
		return false;
	});
	return exact ? exact : loose;
}

std::optional<AppEntry> ReadDesktopEntry(const std::string& path)
{
	return LoadEntry(path);
}

// LoadEntry would refuse links and entries whose program is missing, so the key file is read here
// without GIO's application checks. A file that does not load, or has no Icon key, gives an empty
// string.
std::string DesktopEntryIcon(const std::string& path)
{
	GKeyFile* file = g_key_file_new();
	std::string icon;
	if (g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr))
		icon = Owned(g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP,
		                                   G_KEY_FILE_DESKTOP_KEY_ICON, nullptr));
	g_key_file_free(file);
	return icon;
}

// `contentType` may be null. It is written once the file's information has been read, before the
// search for an application; if that query fails it keeps its old value.
std::optional<AppEntry> DefaultAppForFile(const std::string& path, std::string* contentType)
{
	GFile* file = g_file_new_for_path(path.c_str());
	GFileInfo* fileInfo = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
	                                        G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
	g_object_unref(file);
	if (!fileInfo)
		return std::nullopt;
	const char* type = g_file_info_get_content_type(fileInfo);
	// Copied because `type` belongs to `fileInfo`, which is released next.
	std::string typeText = type ? type : "";
	g_object_unref(fileInfo);
	if (contentType) {
		gchar* mime = g_content_type_get_mime_type(typeText.c_str());
		*contentType = mime ? mime : typeText;
		g_free(mime);
	}
	if (typeText.empty())
		return std::nullopt;

	// FALSE also admits applications that take plain paths and no URIs.
	GAppInfo* app = g_app_info_get_default_for_type(typeText.c_str(), FALSE);
	if (!app)
		return std::nullopt;
	std::optional<AppEntry> entry;
	if (G_IS_DESKTOP_APP_INFO(app)) {
		// Read again from its file, so that what is found matches what a
		// lookup by signature would find.
		const char* filename = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(app));
		// `filename` belongs to `app`, so `app` is released after the entry has been loaded. If
		// the file no longer loads as a visible application, the result is empty.
		entry = filename ? LoadEntry(filename) : EntryFromInfo(G_DESKTOP_APP_INFO(app));
	}
	g_object_unref(app);
	return entry;
}

} // namespace kit::roster
