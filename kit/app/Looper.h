// BLooper: a thread with a message queue. Messages are handled one at a time,
// in arrival order, with the looper locked. The queue is bounded (the port
// capacity): a post that finds it full waits for room, or fails after its
// time-out.
//
// Threads: PostMessage, Lock and Quit may be called from any thread. Hooks
// (MessageReceived, QuitRequested, ...) run in the looper's thread. Handlers
// added with AddHandler belong to the looper. A looper created with new
// deletes itself when it quits.
#pragma once

#include <atomic>
#include <memory>

#include "Handler.h"
#include "List.h"
#include "SupportDefs.h"

class BMessenger;

namespace kit {
class Port;
}

class BLooper : public BHandler {
public:
	explicit BLooper(const char* name = NULL, int32 priority = B_NORMAL_PRIORITY,
		int32 portCapacity = B_LOOPER_PORT_DEFAULT_CAPACITY);
	virtual ~BLooper();

	// Posting. Without a handler the message goes to the preferred handler
	// (the looper itself unless set otherwise).
	status_t PostMessage(uint32 command);
	status_t PostMessage(BMessage* message);
	status_t PostMessage(uint32 command, BHandler* handler, BHandler* replyTo = NULL);
	status_t PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo = NULL);

	// Hands one message to its handler; also where scripting requests are
	// resolved (ResolveSpecifier until a handler claims the request).
	virtual void DispatchMessage(BMessage* message, BHandler* handler);
	virtual void MessageReceived(BMessage* message);

	// The message being handled, while a hook runs in the looper's thread.
	BMessage* CurrentMessage() const { return fCurrentMessage; }
	// Takes ownership of the current message away from the looper.
	BMessage* DetachCurrentMessage();

	// Handlers.
	void AddHandler(BHandler* handler);
	bool RemoveHandler(BHandler* handler);
	int32 CountHandlers() const;
	BHandler* HandlerAt(int32 index) const;
	int32 IndexOf(BHandler* handler) const;
	BHandler* PreferredHandler() const { return fPreferred; }
	void SetPreferredHandler(BHandler* handler);

	// Life. Run starts the thread and returns its id. Quit from inside the
	// looper's thread ends the loop after the current message; from outside
	// it asks the loop to end, waits for it and deletes the looper.
	virtual thread_id Run();
	virtual void Quit();
	virtual bool QuitRequested();

	// Locking (recursive).
	bool Lock();
	void Unlock();
	status_t LockWithTimeout(bigtime_t timeout);
	bool IsLocked() const;  // locked by the calling thread
	thread_id LockingThread() const;
	int32 CountLocks() const;

	thread_id Thread() const { return fThread; }
	team_id Team() const;
	static BLooper* LooperForThread(thread_id thread);

	virtual BHandler* ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier,
		int32 what, const char* property);
	virtual status_t GetSupportedSuites(BMessage* data);

	// kit: the looper's queue, through which messengers deliver.
	kit::Port* Port() const { return fPort.get(); }

protected:
	// kit: runs the loop in the calling thread (BApplication::Run uses it).
	void RunLoopInCallingThread();

private:
	struct LockState;  // the lock and the state of the looper's thread

	void Loop();
	BHandler* TargetOf(const BMessage& message);
	void DispatchOne(std::unique_ptr<BMessage>& message);
	// The scripting loop: ResolveSpecifier until a handler of this looper
	// claims the request (returned) or the request is answered or passed to
	// another looper (NULL).
	BHandler* Resolve(std::unique_ptr<BMessage>& message, BHandler* handler);

	std::shared_ptr<kit::Port> fPort;
	std::unique_ptr<LockState> fLock;
	BList fHandlers;
	BHandler* fPreferred = nullptr;
	BMessage* fCurrentMessage = nullptr;
	std::atomic<thread_id> fThread{-1};  // read by any thread (Thread())
	bool fRunCalled = false;
	bool fQuitting = false;
	friend struct kit::MessageAccess;
};
