// BRoster on Linux. Installed applications and documents' default
// applications come from the desktop (roster/DesktopEntries.h); running kit
// applications from the transport's registry (transport/TeamRegistry.h).
//
// Launching: a kit application that runs already (and is not of the
// multiple-launch kind) gets the messages and no second start; Launch says
// B_ALREADY_RUNNING, as it does for one that is still starting, whose queue
// the messages join. Otherwise the program is started (roster/Spawner.h) and
// Launch returns at once: the messages are delivered in order when it serves
// its socket (roster/PendingLaunches.h), so a caller's thread (the
// notification window's, say) never waits for a program to come up. An
// ordinary program gets the files of B_REFS_RECEIVED messages and
// the arguments of B_ARGV_RECEIVED messages as its command line, through its
// desktop entry's Exec line when it has one; other messages cannot reach it
// and Launch says B_LAUNCH_FAILED_NO_MESSAGES after starting it; one whose
// entry says Terminal=true runs inside the user's terminal emulator.
//
// A signature "application/x-vnd.desktop.<desktop-file id>" names any
// installed desktop application by its entry ("...desktop.firefox-esr"),
// kit application or not.
#include "Roster.h"

#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <cstring>
#include <string_view>
#include <string>
#include <vector>

#include "AppDefs.h"
#include "Messenger.h"
#include "Transport.h"
#include "roster/DesktopEntries.h"
#include "roster/ExecLine.h"
#include "roster/PendingLaunches.h"
#include "roster/Spawner.h"
#include "roster/TerminalCommand.h"
#include "transport/Log.h"
#include "transport/RuntimeDirectory.h"
#include "transport/TeamRegistry.h"
#include "transport/TransportInternal.h"

namespace {

using namespace kit;
using roster::AppEntry;

// How long a started kit application may take to serve its socket, and how
// long the roster waits for the messages to be written to it.
constexpr bigtime_t kStartTimeout = 10'000'000;   // microseconds
constexpr bigtime_t kDeliverTimeout = 10'000'000; // microseconds

BRoster sRoster;

// Signatures of this form name a desktop entry by its desktop-file id.
constexpr std::string_view kDesktopSignaturePrefix = "application/x-vnd.desktop.";

// The desktop-file id of a signature of that form, or "".
std::string DesktopIdOf(const char* signature)
{
	std::string_view text(signature);
	if (text.size() <= kDesktopSignaturePrefix.size() ||
	    strncasecmp(text.data(), kDesktopSignaturePrefix.data(), kDesktopSignaturePrefix.size()) !=
	            0)
		return {};
	return std::string(text.substr(kDesktopSignaturePrefix.size()));
}

std::string PathOf(const entry_ref* ref)
{
	if (!ref || ref->IsEmpty())
		return std::string();
	if (ref->directory.empty())
		return ref->name;
	if (ref->directory == "/")
		return "/" + ref->name;
	return ref->directory + "/" + ref->name;
}

entry_ref RefOf(const std::string& path)
{
	size_t slash = path.rfind('/');
	if (slash == std::string::npos)
		return entry_ref("", path.c_str());
	std::string directory = slash == 0 ? "/" : path.substr(0, slash);
	return entry_ref(directory.c_str(), path.c_str() + slash + 1);
}

bool IsProgram(const std::string& path)
{
	struct stat info;
	return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
	       access(path.c_str(), X_OK) == 0;
}

std::string Directory()
{
	std::string directory;
	transport::RuntimeDirectory(&directory);
	return directory;
}

std::vector<const BMessage*> MessagesOf(const BList* list)
{
	std::vector<const BMessage*> messages;
	if (!list)
		return messages;
	for (int32 i = 0; i < list->CountItems(); i++) {
		if (auto* message = static_cast<const BMessage*>(list->ItemAt(i)))
			messages.push_back(message);
	}
	return messages;
}

void FillInfo(const transport::TeamRecord& record, app_info* info)
{
	*info = app_info();
	info->team = record.team;
	info->thread = record.team; // the application's looper runs in the main thread
	info->port = kApplicationPortToken;
	info->flags = record.flags;
	info->ref = RefOf(record.executable);
	strncpy(info->signature, record.signature.c_str(), sizeof(info->signature) - 1);
}

// Sends the messages in order to the application of a running team.
status_t Deliver(team_id team, const std::vector<const BMessage*>& messages)
{
	BMessenger target;
	target.SetTo(team, kApplicationPortToken, B_PREFERRED_TOKEN);
	for (const BMessage* message : messages) {
		BMessage copy(*message);
		if (status_t status =
		            target.SendMessage(&copy, static_cast<BHandler*>(nullptr), kDeliverTimeout);
		    status != B_OK)
			return status;
	}
	if (messages.empty())
		return B_OK;
	// The caller may be a program that exits right after Launch.
	return transport::FlushTeam(team, kDeliverTimeout);
}

// Starts one command line; `team` receives its process id.
status_t Start(const std::vector<std::string>& argv, roster::SpawnedChild* child)
{
	return roster::Spawn(argv, child);
}

status_t LaunchKitApplication(const std::string& signature, const AppEntry* installed,
                              const std::vector<const BMessage*>& messages, team_id* team)
{
	// Still starting: the messages wait behind those already queued.
	if (roster::PendingLaunches::Shared().Join(signature, messages, team))
		return B_ALREADY_RUNNING;
	std::string directory = Directory();
	std::optional<transport::TeamRecord> running = transport::FindTeam(directory, signature);
	if (running && (running->flags & B_LAUNCH_MASK) != B_MULTIPLE_LAUNCH) {
		if (team)
			*team = running->team;
		status_t status = Deliver(running->team, messages);
		return status == B_OK ? B_ALREADY_RUNNING : status;
	}

	std::optional<AppEntry> found;
	if (!installed) {
		found = roster::FindInstalledApp(signature);
		if (!found)
			return B_LAUNCH_FAILED_APP_NOT_FOUND;
		installed = &*found;
	}
	std::vector<std::vector<std::string>> commands;
	roster::ExecContext context{installed->icon, installed->name, installed->desktopFile};
	if (roster::ExpandExec(installed->exec, {}, context, &commands) != B_OK)
		return B_LAUNCH_FAILED;
	roster::SpawnedChild child;
	if (status_t status = Start(commands.front(), &child); status != B_OK)
		return status;
	if (team)
		*team = child.pid;
	roster::PendingLaunches::Shared().Add(signature, directory, commands.front()[0],
	                                      std::move(child), messages, kStartTimeout, &Deliver);
	return B_OK;
}

// An ordinary program: files and arguments on its command line.
status_t LaunchProgram(const AppEntry& app, std::vector<std::string> files,
                       const std::vector<const BMessage*>& messages, team_id* team)
{
	std::vector<std::string> arguments;
	bool undeliverable = false;
	for (const BMessage* message : messages) {
		if (message->what == B_REFS_RECEIVED) {
			entry_ref ref;
			for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++)
				files.push_back(PathOf(&ref));
		} else if (message->what == B_ARGV_RECEIVED) {
			// argv[0] names the program, which the command line has already.
			const char* argument;
			for (int32 i = 1; message->FindString("argv", i, &argument) == B_OK; i++)
				arguments.push_back(argument);
		} else {
			undeliverable = true;
		}
	}

	std::vector<std::vector<std::string>> commands;
	if (app.desktopFile.empty()) {
		commands.push_back({app.executable});
		commands.front().insert(commands.front().end(), files.begin(), files.end());
	} else {
		roster::ExecContext context{app.icon, app.name, app.desktopFile};
		if (roster::ExpandExec(app.exec, files, context, &commands) != B_OK)
			return B_LAUNCH_FAILED;
	}
	std::vector<std::string> terminal;
	if (app.terminal) {
		terminal = roster::TerminalPrefix();
		if (terminal.empty()) {
			transport::Log("%s wants a terminal, and no terminal emulator is installed",
			               app.desktopFile.c_str());
			return B_LAUNCH_FAILED;
		}
	}
	team_id first = -1;
	for (std::vector<std::string>& command : commands) {
		command.insert(command.end(), arguments.begin(), arguments.end());
		command.insert(command.begin(), terminal.begin(), terminal.end());
		roster::SpawnedChild child;
		if (status_t status = Start(command, &child); status != B_OK)
			return status;
		if (first < 0)
			first = child.pid;
	}
	if (team)
		*team = first;
	return undeliverable ? B_LAUNCH_FAILED_NO_MESSAGES : B_OK;
}

status_t LaunchRef(const entry_ref* ref, const std::vector<const BMessage*>& messages,
                   team_id* team)
{
	std::string path = PathOf(ref);
	if (path.empty())
		return B_BAD_VALUE;
	struct stat info;
	if (stat(path.c_str(), &info) != 0)
		return B_ENTRY_NOT_FOUND;

	if (IsProgram(path)) {
		if (auto installed = roster::FindInstalledAppFor(path))
			return LaunchKitApplication(installed->signature, &*installed, messages, team);
		AppEntry program;
		program.executable = path;
		return LaunchProgram(program, {}, messages, team);
	}

	std::optional<AppEntry> app = roster::DefaultAppForFile(path, nullptr);
	if (!app)
		return B_LAUNCH_FAILED_APP_NOT_FOUND;
	if (app->IsKitApplication()) {
		BMessage refs(B_REFS_RECEIVED);
		refs.AddRef("refs", ref);
		std::vector<const BMessage*> all{&refs};
		all.insert(all.end(), messages.begin(), messages.end());
		return LaunchKitApplication(app->signature, &*app, all, team);
	}
	return LaunchProgram(*app, {path}, messages, team);
}

} // namespace

const BRoster* be_roster = &sRoster;

BRoster::BRoster() = default;
BRoster::~BRoster() = default;

status_t BRoster::FindApp(const char* signature, entry_ref* app) const
{
	if (!signature || !signature[0] || !app)
		return B_BAD_VALUE;
	if (std::string id = DesktopIdOf(signature); !id.empty()) {
		auto entry = roster::FindDesktopApp(id);
		if (!entry || entry->executable.empty())
			return B_LAUNCH_FAILED_APP_NOT_FOUND;
		*app = RefOf(entry->executable);
		return B_OK;
	}
	if (auto installed = roster::FindInstalledApp(signature);
	    installed && !installed->executable.empty()) {
		*app = RefOf(installed->executable);
		return B_OK;
	}
	if (auto running = transport::FindTeam(Directory(), signature);
	    running && !running->executable.empty()) {
		*app = RefOf(running->executable);
		return B_OK;
	}
	return B_LAUNCH_FAILED_APP_NOT_FOUND;
}

status_t BRoster::FindApp(entry_ref* file, entry_ref* app) const
{
	std::string path = PathOf(file);
	if (path.empty() || !app)
		return B_BAD_VALUE;
	struct stat info;
	if (stat(path.c_str(), &info) != 0)
		return B_ENTRY_NOT_FOUND;
	if (IsProgram(path)) {
		*app = *file;
		return B_OK;
	}
	std::optional<AppEntry> found = roster::DefaultAppForFile(path, nullptr);
	if (!found || found->executable.empty())
		return B_LAUNCH_FAILED_APP_NOT_FOUND;
	*app = RefOf(found->executable);
	return B_OK;
}

bool BRoster::IsRunning(const char* signature) const
{
	return TeamFor(signature) >= 0;
}

bool BRoster::IsRunning(entry_ref* app) const
{
	std::string path = PathOf(app);
	if (path.empty())
		return false;
	for (const transport::TeamRecord& record : transport::ListTeams(Directory())) {
		if (record.executable == path)
			return true;
	}
	return false;
}

team_id BRoster::TeamFor(const char* signature) const
{
	if (!signature || !signature[0])
		return B_BAD_VALUE;
	return TransportFindTeam(signature);
}

void BRoster::GetAppList(BList* teams) const
{
	if (!teams)
		return;
	for (const transport::TeamRecord& record : transport::ListTeams(Directory()))
		teams->AddItem(reinterpret_cast<void*>(static_cast<intptr_t>(record.team)));
}

void BRoster::GetAppList(const char* signature, BList* teams) const
{
	if (!teams || !signature)
		return;
	for (const transport::TeamRecord& record : transport::ListTeams(Directory())) {
		if (transport::SameSignature(record.signature, signature))
			teams->AddItem(reinterpret_cast<void*>(static_cast<intptr_t>(record.team)));
	}
}

status_t BRoster::GetAppInfo(const char* signature, app_info* info) const
{
	if (!signature || !info)
		return B_BAD_VALUE;
	auto record = transport::FindTeam(Directory(), signature);
	if (!record)
		return B_ERROR;
	FillInfo(*record, info);
	return B_OK;
}

status_t BRoster::GetRunningAppInfo(team_id team, app_info* info) const
{
	if (!info)
		return B_BAD_VALUE;
	auto record = transport::ReadTeam(Directory(), team);
	if (!record)
		return B_BAD_TEAM_ID;
	FillInfo(*record, info);
	return B_OK;
}

status_t BRoster::Launch(const char* signature, BMessage* initialMessage, team_id* team) const
{
	BList messages;
	if (initialMessage)
		messages.AddItem(initialMessage);
	return Launch(signature, &messages, team);
}

status_t BRoster::Launch(const char* signature, BList* messages, team_id* team) const
{
	if (!signature || !signature[0])
		return B_BAD_VALUE;
	if (std::string id = DesktopIdOf(signature); !id.empty()) {
		auto entry = roster::FindDesktopApp(id);
		if (!entry)
			return B_LAUNCH_FAILED_APP_NOT_FOUND;
		if (entry->IsKitApplication())
			return LaunchKitApplication(entry->signature, &*entry, MessagesOf(messages), team);
		return LaunchProgram(*entry, {}, MessagesOf(messages), team);
	}
	return LaunchKitApplication(signature, nullptr, MessagesOf(messages), team);
}

status_t BRoster::Launch(const char* signature, int argc, const char* const* args,
                         team_id* team) const
{
	if (!signature || !signature[0])
		return B_BAD_VALUE;
	entry_ref app;
	BMessage arguments(B_ARGV_RECEIVED);
	arguments.AddInt32("argc", argc + 1);
	arguments.AddString("argv",
	                    FindApp(signature, &app) == B_OK ? PathOf(&app).c_str() : signature);
	for (int i = 0; i < argc && args; i++)
		arguments.AddString("argv", args[i]);
	BList messages;
	if (argc > 0)
		messages.AddItem(&arguments);
	return Launch(signature, &messages, team);
}

status_t BRoster::Launch(const entry_ref* ref, const BMessage* initialMessage, team_id* team) const
{
	std::vector<const BMessage*> messages;
	if (initialMessage)
		messages.push_back(initialMessage);
	return LaunchRef(ref, messages, team);
}

status_t BRoster::Launch(const entry_ref* ref, const BList* messages, team_id* team) const
{
	return LaunchRef(ref, MessagesOf(messages), team);
}

status_t BRoster::Launch(const entry_ref* ref, int argc, const char* const* args,
                         team_id* team) const
{
	BMessage arguments(B_ARGV_RECEIVED);
	arguments.AddInt32("argc", argc + 1);
	arguments.AddString("argv", PathOf(ref).c_str());
	for (int i = 0; i < argc && args; i++)
		arguments.AddString("argv", args[i]);
	std::vector<const BMessage*> messages;
	if (argc > 0)
		messages.push_back(&arguments);
	return LaunchRef(ref, messages, team);
}
