#include "Application.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "IdleMemory.h"
#include "MessageAccess.h"
#include "Port.h"
#include "PropertyInfo.h"
#include "Registry.h"
#include "Transport.h"

BApplication* be_app = NULL;
BMessenger be_app_messenger;

namespace {

// Launch flags declared with KIT_APPLICATION_FLAGS; constant-initialised so
// that declarations running before main find it ready.
uint32 gDeclaredFlags = B_MULTIPLE_LAUNCH;

const property_info kApplicationProperties[] = {
        {"Window",
         {},
         {B_INDEX_SPECIFIER, B_REVERSE_INDEX_SPECIFIER, B_NAME_SPECIFIER},
         "Directs the request to one of the application's windows.",
         0,
         {},
         {},
         {}},
        {"Window",
         {B_COUNT_PROPERTIES},
         {B_DIRECT_SPECIFIER},
         "Returns the number of windows.",
         0,
         {B_INT32_TYPE},
         {},
         {}},
        {}};

bool ValidSignature(const char* signature)
{
	return signature && strncasecmp(signature, "application/", 12) == 0 && signature[12] != '\0' &&
	       strlen(signature) < B_MIME_TYPE_LENGTH;
}

} // namespace

namespace kit {

void SetDeclaredApplicationFlags(uint32 flags)
{
	gDeclaredFlags = flags;
}

uint32 DeclaredApplicationFlags()
{
	return gDeclaredFlags;
}

} // namespace kit

namespace {

// What the application needs of a window to ask it to quit, taken while the
// window is still registered. A window's thread may delete the window at
// any moment (a window asked to close may ask the application to quit, and
// go on to end itself); the window unregisters first thing in its
// destructor, under the same lock, so what is read under it is alive.
struct WindowHandle {
	BLooper* looper = NULL; // compared, never followed, once the lock is gone
	thread_id thread = -1;
	BMessenger messenger;
	std::function<void()> waitForEnd;
};

} // namespace

struct BApplication::Private {
	std::string signature;
	mutable std::mutex windowsLock;
	std::vector<BLooper*> windows; // guarded by windowsLock

	bool FirstWindow(WindowHandle* handle) const
	{
		std::lock_guard lock(windowsLock);
		if (windows.empty())
			return false;
		BLooper* window = windows.front();
		handle->looper = window;
		handle->thread = window->Thread();
		handle->messenger = BMessenger(window);
		handle->waitForEnd = kit::MessageAccess::EndWaiter(*window);
		return true;
	}
	bool serving = false;
	std::string refusal; // why the runtime directory was refused, if it was
};

BApplication::BApplication(const char* signature) : BApplication(signature, NULL)
{
}

BApplication::BApplication(const char* signature, status_t* error)
    : BLooper(signature), fPrivate(new Private)
{
	fInitStatus = Init(signature);
	if (error) {
		*error = fInitStatus;
	} else if (!fPrivate->refusal.empty()) {
		// Nobody could reach this process, and a second start would not
		// find it: running on would only leave one more unreachable
		// instance with each start.
		fprintf(stderr, "%s cannot run: %s\n", signature, fPrivate->refusal.c_str());
		fflush(NULL);
		_exit(1);
	} else if (fInitStatus != B_OK) {
		fprintf(stderr, "BApplication(\"%s\"): %s\n", signature ? signature : "",
		        status_text(fInitStatus));
	}
}

status_t BApplication::Init(const char* signature)
{
	if (be_app)
		return B_NOT_ALLOWED; // one application per process
	if (!ValidSignature(signature))
		return B_BAD_VALUE;
	kit::UseOneMallocArena();
	fPrivate->signature = signature;
	be_app = this;
	kit::Port::SetApplicationPort(Port()->Token());
	be_app_messenger.SetTo(kit::CurrentTeam(), kit::kApplicationPortToken, B_PREFERRED_TOKEN);

	// The command line is the first thing the application handles: it is
	// queued before the socket opens, so nothing from outside comes first.
	int argc = kit::ProcessArgc();
	const char* const* argv = kit::ProcessArgv();
	if (argc > 1) {
		BMessage arguments(B_ARGV_RECEIVED);
		arguments.AddInt32("argc", argc);
		for (int i = 0; i < argc; i++)
			arguments.AddString("argv", argv[i]);
		char* cwd = getcwd(NULL, 0);
		if (cwd) {
			arguments.AddString("cwd", cwd);
			free(cwd);
		}
		PostMessage(&arguments);
	}
	PostMessage(B_READY_TO_RUN);

	status_t status = kit::TransportServe(signature, Flags(), argc, argv, &fPrivate->refusal);
	if (status == B_ALREADY_RUNNING) {
		// The running instance of this exclusive application has our
		// command line now; this process has nothing left to do.
		fflush(NULL);
		_exit(0);
	}
	fPrivate->serving = status == B_OK;
	return status;
}

BApplication::~BApplication()
{
	QuitWindows();
	if (fPrivate->serving)
		kit::TransportStop();
	if (be_app == this) {
		be_app = NULL;
		be_app_messenger = BMessenger();
		kit::Port::SetApplicationPort(-1);
	}
	delete fPrivate;
}

const char* BApplication::Signature() const
{
	return fPrivate->signature.c_str();
}

uint32 BApplication::Flags() const
{
	return kit::DeclaredApplicationFlags();
}

thread_id BApplication::Run()
{
	RunLoopInCallingThread();
	QuitWindows();
	if (fPrivate->serving) {
		kit::TransportStop();
		fPrivate->serving = false;
	}
	return Thread();
}

void BApplication::Quit()
{
	if (Thread() == kit::CurrentThread()) {
		BLooper::Quit(); // the loop ends after this message
		return;
	}
	// From another thread, or before Run: Run ends when it gets here.
	kit::MessageAccess::PostQuit(*this);
}

bool BApplication::QuitRequested()
{
	for (WindowHandle handle; fPrivate->FirstWindow(&handle);) {
		BLooper* window = handle.looper;
		if (handle.thread < 0) {
			// Never shown: no thread to ask, and none that could delete it;
			// ask it here, under its lock.
			window->Lock();
			if (!window->QuitRequested()) {
				window->Unlock();
				return false;
			}
			UnregisterWindowLooper(window);
			window->Quit();
			continue;
		}
		BMessage reply;
		status_t status = handle.messenger.SendMessage(B_QUIT_REQUESTED, &reply);
		if (status == B_OK && reply.what == B_REPLY && !reply.GetBool("result", true))
			return false;
		if (status == B_OK)
			handle.waitForEnd();
		// A window that is gone, or did not unregister, is not asked again.
		UnregisterWindowLooper(window);
	}
	return true;
}

void BApplication::QuitWindows()
{
	for (BLooper* window = WindowLooperAt(0); window; window = WindowLooperAt(0)) {
		UnregisterWindowLooper(window);
		window->Lock();
		window->Quit();
	}
}

void BApplication::ReadyToRun()
{
}

void BApplication::ArgvReceived(int32 /*argc*/, char** /*argv*/)
{
}

void BApplication::RefsReceived(BMessage* /*message*/)
{
}

void BApplication::AppActivated(bool /*active*/)
{
}

void BApplication::MessageReceived(BMessage* message)
{
	if (message->what == B_COUNT_PROPERTIES) {
		int32 index;
		int32 form;
		const char* property = NULL;
		if (message->GetCurrentSpecifier(&index, NULL, &form, &property) == B_OK && property &&
		    form == B_DIRECT_SPECIFIER && strcmp(property, "Window") == 0) {
			BMessage reply(B_REPLY);
			reply.AddInt32("result", CountWindows());
			reply.AddInt32("error", B_OK);
			message->SendReply(&reply);
			return;
		}
	}
	BLooper::MessageReceived(message);
}

void BApplication::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (handler != this) {
		BLooper::DispatchMessage(message, handler);
		return;
	}
	switch (message->what) {
		case B_ARGV_RECEIVED: {
			// The handler gets its own copy of the strings, as a command
			// line in main would be.
			std::vector<std::string> strings;
			const char* value;
			for (int32 i = 0; message->FindString("argv", i, &value) == B_OK; i++)
				strings.emplace_back(value);
			int32 argc = std::min<int32>(message->GetInt32("argc", int32(strings.size())),
			                             int32(strings.size()));
			if (argc <= 0)
				return;
			std::vector<char*> argv;
			for (std::string& string : strings)
				argv.push_back(string.data());
			argv.push_back(nullptr);
			ArgvReceived(argc, argv.data());
			return;
		}
		case B_READY_TO_RUN:
			ReadyToRun();
			return;
		case B_REFS_RECEIVED:
			RefsReceived(message);
			return;
		case B_APP_ACTIVATED:
			AppActivated(message->GetBool("active", true));
			return;
		default:
			BLooper::DispatchMessage(message, handler);
	}
}

BHandler* BApplication::ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier,
                                         int32 what, const char* property)
{
	BPropertyInfo properties(kApplicationProperties);
	int32 match = property ? properties.FindMatch(message, index, specifier, what, property) : -1;
	if (match == 0) {
		BLooper* window = NULL;
		if (what == B_NAME_SPECIFIER) {
			const char* name = specifier->GetString("name", NULL);
			for (int32 i = 0; name && (window = WindowLooperAt(i)) != NULL; i++) {
				if (strcmp(window->Name(), name) == 0)
					break;
			}
		} else {
			int32 position = specifier->GetInt32("index", -1);
			if (what == B_REVERSE_INDEX_SPECIFIER)
				position = CountWindowLoopers() - 1 - position;
			window = WindowLooperAt(position);
		}
		if (!window) {
			kit::ReplyNotUnderstood(message, B_BAD_INDEX, "Window index out of range.");
			return NULL;
		}
		message->PopSpecifier();
		return window;
	}
	if (match > 0)
		return this;
	return BLooper::ResolveSpecifier(message, index, specifier, what, property);
}

status_t BApplication::GetSupportedSuites(BMessage* data)
{
	if (!data)
		return B_BAD_VALUE;
	status_t status = data->AddString("suites", "suite/vnd.kit-application");
	if (status != B_OK)
		return status;
	BPropertyInfo properties(kApplicationProperties);
	status = data->AddFlat("messages", &properties);
	if (status != B_OK)
		return status;
	return BLooper::GetSupportedSuites(data);
}

// --- windows ----------------------------------------------------------------

int32 BApplication::CountWindows() const
{
	return CountWindowLoopers();
}

void BApplication::RegisterWindowLooper(BLooper* window)
{
	if (!window)
		return;
	std::lock_guard lock(fPrivate->windowsLock);
	auto& windows = fPrivate->windows;
	if (std::find(windows.begin(), windows.end(), window) == windows.end())
		windows.push_back(window);
}

void BApplication::UnregisterWindowLooper(BLooper* window)
{
	std::lock_guard lock(fPrivate->windowsLock);
	auto& windows = fPrivate->windows;
	windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
}

int32 BApplication::CountWindowLoopers() const
{
	std::lock_guard lock(fPrivate->windowsLock);
	return int32(fPrivate->windows.size());
}

BLooper* BApplication::WindowLooperAt(int32 index) const
{
	std::lock_guard lock(fPrivate->windowsLock);
	if (index < 0 || index >= int32(fPrivate->windows.size()))
		return NULL;
	return fPrivate->windows[index];
}
