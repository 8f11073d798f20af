// BApplication: the application object of a kit program; one per process
// (be_app). Its looper runs in the thread that calls Run (the main thread).
// It serves the program's messaging socket so that other processes reach it
// by signature, and it knows its windows.
//
// A program declares its launch flags once at namespace scope:
//   KIT_APPLICATION_FLAGS(B_EXCLUSIVE_LAUNCH | B_BACKGROUND_APP);
// (the kit's equivalent of the application resources of a program file).
//
// Threads: Run in the main thread; hooks in the application's thread.
#pragma once

#include "Looper.h"
#include "Messenger.h"
#include "SupportDefs.h"

class BWindow;

class BApplication : public BLooper {
public:
	explicit BApplication(const char* signature);
	BApplication(const char* signature, status_t* error);
	virtual ~BApplication();

	status_t InitCheck() const { return fInitStatus; }
	const char* Signature() const;

	// Runs the application's loop in the calling thread until Quit.
	virtual thread_id Run();
	virtual void Quit();
	// Default: asks every window to quit; true when all agreed.
	virtual bool QuitRequested();

	virtual void ReadyToRun();
	virtual void ArgvReceived(int32 argc, char** argv);
	virtual void RefsReceived(BMessage* message);
	virtual void AppActivated(bool active);
	virtual void MessageReceived(BMessage* message);
	virtual void DispatchMessage(BMessage* message, BHandler* handler);

	// Scripting: the application's properties, among them "Window" (by
	// index), which routes a request to that window.
	virtual BHandler* ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier,
		int32 what, const char* property);
	virtual status_t GetSupportedSuites(BMessage* data);

	// Windows of this application, in creation order. Defined by the
	// interface kit (kit/interface), which registers its windows here.
	int32 CountWindows() const;
	BWindow* WindowAt(int32 index) const;

	// kit: windows register and unregister their loopers.
	void RegisterWindowLooper(BLooper* window);
	void UnregisterWindowLooper(BLooper* window);
	int32 CountWindowLoopers() const;
	BLooper* WindowLooperAt(int32 index) const;

	// kit: launch flags declared by the program (KIT_APPLICATION_FLAGS).
	uint32 Flags() const;

private:
	status_t Init(const char* signature);
	// Quits the windows that are still registered, without asking them.
	void QuitWindows();

	struct Private;
	Private* fPrivate = nullptr;
	status_t fInitStatus = B_NO_INIT;
};

extern BApplication* be_app;
extern BMessenger be_app_messenger;

namespace kit {
// Set by KIT_APPLICATION_FLAGS before main runs.
void SetDeclaredApplicationFlags(uint32 flags);
uint32 DeclaredApplicationFlags();
struct ApplicationFlagsDeclaration {
	explicit ApplicationFlagsDeclaration(uint32 flags) { SetDeclaredApplicationFlags(flags); }
};
}  // namespace kit

#define KIT_APPLICATION_FLAGS(flags) \
	static ::kit::ApplicationFlagsDeclaration kitApplicationFlagsDeclaration_(flags)
