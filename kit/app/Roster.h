// BRoster (be_roster): finds installed and running applications and
// launches them with messages. Installed kit applications declare their
// signature in their desktop entry (key X-Kit-Signature) in the XDG
// applications directories. Nothing is ever run through a shell.
//
// Threads: any thread. Calls block while an application is located and its
// program started, never while a started kit application comes up: its
// messages are delivered when it serves (in order, or dropped with a log
// line when it never does).
#pragma once

#include "EntryRef.h"
#include "List.h"
#include "Message.h"
#include "SupportDefs.h"

struct app_info {
	thread_id thread = -1;
	team_id team = -1;
	port_id port = -1;
	uint32 flags = 0;
	entry_ref ref;
	char signature[B_MIME_TYPE_LENGTH] = {};
};

class BRoster {
public:
	BRoster();
	~BRoster();

	// The installed (or running) application with that signature.
	status_t FindApp(const char* signature, entry_ref* app) const;
	// The preferred application of a file: the file itself when it is an
	// executable program, else the default application of its MIME type.
	status_t FindApp(entry_ref* file, entry_ref* app) const;

	bool IsRunning(const char* signature) const;
	bool IsRunning(entry_ref* app) const;
	team_id TeamFor(const char* signature) const;
	// Running kit applications (team ids, as intptr_t items).
	void GetAppList(BList* teams) const;
	void GetAppList(const char* signature, BList* teams) const;
	status_t GetAppInfo(const char* signature, app_info* info) const;
	status_t GetRunningAppInfo(team_id team, app_info* info) const;

	// Start the application (or the file's preferred application with the
	// file) and hand it the messages in order. An exclusive application that
	// runs already, or is still starting, gets them without a second start
	// (B_ALREADY_RUNNING). A signature "application/x-vnd.desktop.<id>"
	// names the desktop entry <id>.desktop, kit application or not. A program that is not
	// a kit application receives refs and argv as its command line and no
	// other message (B_LAUNCH_FAILED_NO_MESSAGES when some could not go).
	status_t Launch(const char* signature, BMessage* initialMessage = NULL,
		team_id* team = NULL) const;
	status_t Launch(const char* signature, BList* messages, team_id* team = NULL) const;
	status_t Launch(const char* signature, int argc, const char* const* args,
		team_id* team = NULL) const;
	status_t Launch(const entry_ref* ref, const BMessage* initialMessage = NULL,
		team_id* team = NULL) const;
	status_t Launch(const entry_ref* ref, const BList* messages, team_id* team = NULL) const;
	status_t Launch(const entry_ref* ref, int argc, const char* const* args,
		team_id* team = NULL) const;
};

extern const BRoster* be_roster;
