/*
 * Runs a message loop over one port. Posting writes a message into the port; Loop drains it in
 * batches in the looper's thread, takes the lock, finds the target by token, resolves any
 * specifiers and calls the handler. LockState is shared by these steps: its lock is held around
 * each dispatch, and its detached flag tells whether a handler took the current message. A looper
 * started with Run is deleted by its own thread, so Quit from another thread waits on the
 * separately owned ThreadEnd, and the caller must not use the looper afterwards.
 */
#include "Looper.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "Delivery.h"
#include "MessageAccess.h"
#include "Messenger.h"
#include "Port.h"
#include "PropertyInfo.h"
#include "Registry.h"
#include "RunnerTimer.h"

namespace {

// The target token of the kit's own "end the loop" message, which only
// Quit posts.
enum { kQuitToken = -3 };
// Steps a request may take through ResolveSpecifier within one looper
// before the kit gives up on it (handlers that hand it back and forth).
enum { kMaxResolveSteps = 256 };

// The end of a looper's thread, for a Quit that waits for it. Shared
// between the looper (deleted by its own thread) and the waiter.
struct ThreadEnd {
	std::mutex lock;
	std::condition_variable ended;
	bool done = false; // guarded by lock

	void Signal()
	{
		std::lock_guard guard(lock);
		done = true;
		ended.notify_all();
	}
	void Wait()
	{
		std::unique_lock guard(lock);
		// The flag covers an end signalled before the wait began, as well as spurious wake-ups.
		ended.wait(guard, [this] { return done; });
	}
};

struct LooperTable {
	std::mutex lock;
	std::unordered_map<thread_id, BLooper*> byThread; // guarded by lock
};

LooperTable& Loopers()
{
	// Never destroyed, since looper threads are detached and may still use it during exit.
	static LooperTable* table = new LooperTable;
	return *table;
}

// The order matters: ResolveSpecifier treats entry 0 as "pass on to a handler" and any later entry
// as a request to the looper itself.
const property_info kLooperProperties[] = {{"Handler",
                                            {},
                                            {B_INDEX_SPECIFIER, B_REVERSE_INDEX_SPECIFIER},
                                            "Directs the request to one of the looper's handlers.",
                                            0,
                                            {},
                                            {},
                                            {}},
                                           {"Handlers",
                                            {B_GET_PROPERTY},
                                            {B_DIRECT_SPECIFIER},
                                            "Returns messengers to the looper's handlers.",
                                            0,
                                            {B_MESSENGER_TYPE},
                                            {},
                                            {}},
                                           {"Handler",
                                            {B_COUNT_PROPERTIES},
                                            {B_DIRECT_SPECIFIER},
                                            "Returns the number of handlers.",
                                            0,
                                            {B_INT32_TYPE},
                                            {},
                                            {}},
                                           {}};

} // namespace

// The looper's lock and the state of its thread.
struct BLooper::LockState {
	std::recursive_timed_mutex mutex;
	// Atomic because IsLocked and LockingThread read it without the mutex; -1 means unlocked.
	std::atomic<thread_id> owner{-1};
	int32 count = 0; // changed only by the owner
	std::shared_ptr<ThreadEnd> end = std::make_shared<ThreadEnd>();
	bool detached = false; // the current message was detached (looper thread only)
	// Cleared by RunLoopInCallingThread. Then neither the loop's end nor Quit deletes the looper,
	// and its creator keeps ownership.
	bool deleteWhenDone = true;
};

namespace kit {

namespace {
// Counted per thread, so Loop can raise it without a lock.
thread_local uint64 tMessagesTaken = 0;
} // namespace

uint64 MessagesTakenByThisThread()
{
	return tMessagesTaken;
}

BLooper* LooperOfThread(thread_id thread)
{
	LooperTable& table = Loopers();
	std::lock_guard lock(table.lock);
	auto found = table.byThread.find(thread);
	return found == table.byThread.end() ? nullptr : found->second;
}

} // namespace kit

BLooper::BLooper(const char* name, int32 /*priority*/, int32 portCapacity)
    : BHandler(name),
      fPort(kit::Port::Create(portCapacity > 0 ? portCapacity : B_LOOPER_PORT_DEFAULT_CAPACITY,
                              this)),
      fLock(std::make_unique<LockState>())
{
	// Makes the looper its own handler at index 0, where it stays because RemoveHandler refuses
	// it. This needs fPort, whose token SetLooper registers.
	AddHandler(this);
}

BLooper::~BLooper()
{
	fPort->Close();
	// The handlers are detached, not deleted. SetLooper is called directly so that the list does
	// not change during the walk.
	for (int32 i = CountHandlers() - 1; i >= 0; i--) {
		BHandler* handler = HandlerAt(i);
		if (handler != this)
			handler->SetLooper(nullptr);
	}
	fHandlers.MakeEmpty();
	// Leaves fLooper null, so the BHandler destructor does not call back into this half-destroyed
	// looper.
	SetLooper(nullptr);
	if (fThread >= 0) {
		LooperTable& table = Loopers();
		std::lock_guard lock(table.lock);
		auto found = table.byThread.find(fThread);
		// The entry is erased only if it is still this looper's: the system may have given the
		// same thread id to a later looper.
		if (found != table.byThread.end() && found->second == this)
			table.byThread.erase(found);
	}
	if (IsLocked()) {
		// The deleting thread may hold the lock several times over, and a mutex must not be
		// destroyed while held. A count of 3 takes three unlocks.
		while (fLock->count > 0) {
			fLock->count--;
			fLock->mutex.unlock();
		}
		fLock->owner = -1;
	}
}

// --- posting --------------------------------------------------------------

status_t BLooper::PostMessage(uint32 command)
{
	return PostMessage(command, NULL, NULL);
}

status_t BLooper::PostMessage(BMessage* message)
{
	return PostMessage(message, NULL, NULL);
}

status_t BLooper::PostMessage(uint32 command, BHandler* handler, BHandler* replyTo)
{
	// The message is made where it is queued: no copy of a copy.
	if (handler && handler->Looper() != this)
		return B_MISMATCHED_VALUES;
	auto message = std::make_unique<BMessage>(command);
	kit::SetReturnAddress(*message, *message, kit::AddressOf(replyTo));
	kit::Delivery& delivery = kit::MessageAccess::DeliveryOf(*message);
	delivery.targetPort = fPort->Token();
	delivery.targetHandler = handler ? handler->Token() : B_PREFERRED_TOKEN;
	return fPort->Write(message, B_INFINITE_TIMEOUT);
}

status_t BLooper::PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo)
{
	if (!message)
		return B_BAD_VALUE;
	// A handler of another looper is refused, because its token would not be found under this
	// port.
	if (handler && handler->Looper() != this)
		return B_MISMATCHED_VALUES;
	auto copy = std::make_unique<BMessage>(*message);
	bool kept = kit::SetReturnAddress(*copy, *message, kit::AddressOf(replyTo));
	kit::Delivery& delivery = kit::MessageAccess::DeliveryOf(*copy);
	delivery.targetPort = fPort->Token();
	delivery.targetHandler = handler ? handler->Token() : B_PREFERRED_TOKEN;
	status_t status = fPort->Write(copy, B_INFINITE_TIMEOUT);
	// The duty to reply moves only once the copy is queued. After a failed write the original
	// still owes the answer.
	if (status == B_OK && kept)
		kit::HandOverReplyDuty(*message);
	return status;
}

// --- the loop -------------------------------------------------------------

thread_id BLooper::Run()
{
	// A looper runs once, whether through Run or RunLoopInCallingThread.
	if (fRunCalled)
		return B_BAD_VALUE;
	fRunCalled = true;
	std::promise<thread_id> started;
	std::future<thread_id> id = started.get_future();
	// The thread holds its own reference, since deleting the looper destroys fLock before Signal
	// is called.
	std::shared_ptr<ThreadEnd> end = fLock->end;
	try {
		std::thread([this, end, started = std::move(started)]() mutable {
			// Thread() is valid once Run returns.
			fThread = kit::CurrentThread();
			started.set_value(fThread);
			Loop();
			// A looper that quit deletes itself; its thread ends with it.
			if (fLock->deleteWhenDone)
				delete this;
			end->Signal();
		}).detach();
	} catch (...) {
		// No thread was started, so Run may be tried again.
		fRunCalled = false;
		return B_NO_MEMORY;
	}
	// Blocks until the new thread has stored its id, and so does not wait for the loop itself.
	return id.get();
}

void BLooper::RunLoopInCallingThread()
{
	fRunCalled = true;
	fLock->deleteWhenDone = false;
	fThread = kit::CurrentThread();
	Loop();
	fLock->end->Signal();
}

void BLooper::Loop()
{
	{
		LooperTable& table = Loopers();
		std::lock_guard lock(table.lock);
		table.byThread[fThread] = this;
	}
	fPort->SetReaderThread(fThread);
	// A runner made in a handling wakes the timer thread once this looper
	// waits again, after the handling and whatever it drew.
	kit::RunnerTimer::DeferWakes();
	std::deque<std::unique_ptr<BMessage>> batch;
	while (!fQuitting) {
		// Blocks only when the batch is used up. A failed read, as from a closed port, ends the
		// loop.
		if (batch.empty() && fPort->ReadAll(batch, B_INFINITE_TIMEOUT) != B_OK)
			break;
		std::unique_ptr<BMessage> message = std::move(batch.front());
		batch.pop_front();
		// Checked before locking and dispatching, so no handler or hook sees this message. Those
		// ahead of it in the batch have been handled by now.
		if (kit::MessageAccess::DeliveryOf(*message).targetHandler == kQuitToken) {
			fQuitting = true;
			break;
		}
		Lock();
		kit::tMessagesTaken++;
		DispatchOne(message);
		// A message nobody detached is destroyed at the end of this pass, after the lock is
		// released.
		Unlock();
		kit::RunnerTimer::GiveOwedWakeIfNear();
	}
	// The loop will not wait again, so a wake still owed to the timer thread must be given now.
	kit::RunnerTimer::GiveOwedWake();
	// What is left is dropped: waiting senders get B_NO_REPLY.
	batch.clear();
	fPort->Close();
	fPort->SetReaderThread(-1);
	LooperTable& table = Loopers();
	std::lock_guard lock(table.lock);
	table.byThread.erase(fThread);
}

BHandler* BLooper::TargetOf(const BMessage& message)
{
	int32 token = kit::MessageAccess::DeliveryOf(message).targetHandler;
	if (token == B_PREFERRED_TOKEN || token == B_NULL_TOKEN)
		return fPreferred ? fPreferred : this;
	if (token == Token())
		return this;
	// The port token is part of the lookup: a handler that moved to another looper after the
	// message was queued yields null here.
	return kit::HandlerRegistry::Find(token, fPort->Token());
}

void BLooper::DispatchOne(std::unique_ptr<BMessage>& message)
{
	BHandler* handler = TargetOf(*message);
	if (!handler)
		return; // the handler is gone; dropping the message answers B_NO_REPLY
	if (message->HasSpecifiers()) {
		handler = Resolve(message, handler);
		if (!handler)
			return;
	}
	// Cleared before each dispatch, or an earlier detach would make this message leak.
	fLock->detached = false;
	fCurrentMessage = message.get();
	uint32 what = message->what; // the handler may take the message away
	try {
		DispatchMessage(message.get(), handler);
	} catch (const std::exception& error) {
		// No exception leaves a handler: the looper reports it and goes on
		// with the next message.
		fprintf(stderr, "%s: a handler of 0x%08x threw: %s\n", Name(), what, error.what());
	} catch (...) {
		fprintf(stderr, "%s: a handler of 0x%08x threw\n", Name(), what);
	}
	fCurrentMessage = nullptr;
	// Tested before the message is touched again: its new owner may already have deleted it.
	if (fLock->detached) {
		message.release(); // DetachCurrentMessage: the handler owns it now
		return;
	}
	if (what == B_QUIT_REQUESTED && message->IsSourceWaiting()) {
		// Tell a waiting asker (BApplication quitting its windows) whether
		// this looper agreed.
		BMessage reply(B_REPLY);
		// Quit called in this thread only sets fQuitting, so the flag is the answer: false when
		// QuitRequested refused.
		reply.AddBool("result", fQuitting);
		message->SendReply(&reply);
	}
}

// Walks the specifier stack from handler to handler until one claims the request. Returns the
// handler to dispatch to, or null when the request was answered, detached or sent to another
// looper.
BHandler* BLooper::Resolve(std::unique_ptr<BMessage>& message, BHandler* handler)
{
	for (int32 step = 0; step < kMaxResolveSteps; step++) {
		int32 index;
		BMessage specifier;
		int32 form;
		const char* property;
		// No specifier is left, so this handler is the final target.
		if (message->GetCurrentSpecifier(&index, &specifier, &form, &property) != B_OK)
			return handler;
		fCurrentMessage = message.get();
		fLock->detached = false;
		BHandler* next =
		        handler->ResolveSpecifier(message.get(), index, &specifier, form, property);
		fCurrentMessage = nullptr;
		if (fLock->detached) {
			// Taken by the handler (DetachCurrentMessage), which passes it on.
			fLock->detached = false;
			// Ownership went to whoever detached it; deleting it here as well would free it twice.
			message.release();
			return nullptr;
		}
		if (!next)
			return nullptr;
		BLooper* looper = next->Looper();
		if (looper != this) {
			if (!looper) {
				kit::ReplyNotUnderstood(message.get(), B_BAD_HANDLER, "The handler is gone.");
				return nullptr;
			}
			// The request continues in the looper of that handler, which
			// resolves its remaining specifiers itself. The queue is never
			// waited on, so two loopers passing requests cannot deadlock.
			kit::Address target{kit::CurrentTeam(), looper->Port()->Token(), next->Token()};
			kit::SendTo(target, std::move(message), 0, kit::Port::Mode::Overflow);
			return nullptr;
		}
		int32 current = -1;
		message->GetCurrentSpecifier(&current);
		// Returning itself with the specifier untouched is a claim. The index is compared too,
		// because a looper asked for its handler 0 pops the specifier and returns itself: that is
		// progress, and the next specifier must still be resolved.
		if (next == handler && current == index)
			return handler; // claimed
		handler = next;
	}
	kit::ReplyNotUnderstood(message.get(), B_BAD_SCRIPT_SYNTAX,
	                        "The specifiers could not be resolved.");
	return nullptr;
}

void BLooper::DispatchMessage(BMessage* message, BHandler* handler)
{
	// Only the looper as target goes through QuitRequested. With a preferred handler set, a
	// B_QUIT_REQUESTED posted without a handler reaches that handler's MessageReceived instead.
	if (message->what == B_QUIT_REQUESTED && handler == this) {
		if (QuitRequested())
			Quit();
		return;
	}
	handler->MessageReceived(message);
}

void BLooper::MessageReceived(BMessage* message)
{
	if (message->what == B_GET_PROPERTY || message->what == B_COUNT_PROPERTIES) {
		int32 index;
		int32 form;
		const char* property = NULL;
		if (message->GetCurrentSpecifier(&index, NULL, &form, &property) == B_OK && property &&
		    form == B_DIRECT_SPECIFIER) {
			BMessage reply(B_REPLY);
			bool known = false;
			if (message->what == B_GET_PROPERTY && strcmp(property, "Handlers") == 0) {
				// Adds one "result" per handler in list order, so the positions match the indices
				// of the "Handler" property.
				for (int32 i = 0; i < CountHandlers(); i++)
					reply.AddMessenger("result", BMessenger(HandlerAt(i)));
				known = true;
			} else if (message->what == B_COUNT_PROPERTIES && strcmp(property, "Handler") == 0) {
				reply.AddInt32("result", CountHandlers());
				known = true;
			}
			if (known) {
				reply.AddInt32("error", B_OK);
				message->SendReply(&reply);
				return;
			}
		}
	}
	BHandler::MessageReceived(message);
}

BMessage* BLooper::DetachCurrentMessage()
{
	BMessage* message = fCurrentMessage;
	// A second call during the same message returns null but leaves the flag set, so the first
	// caller keeps ownership.
	if (message)
		fLock->detached = true;
	fCurrentMessage = nullptr;
	return message;
}

// --- handlers ---------------------------------------------------------------

void BLooper::AddHandler(BHandler* handler)
{
	if (!handler || handler->Looper() == this)
		return;
	// Leaves the old looper first, which also clears that looper's preferred handler if it was
	// this one.
	if (handler->Looper())
		handler->Looper()->RemoveHandler(handler);
	fHandlers.AddItem(handler);
	handler->SetLooper(this);
}

bool BLooper::RemoveHandler(BHandler* handler)
{
	if (!handler || handler == this || handler->Looper() != this)
		return false;
	fHandlers.RemoveItem(handler);
	handler->SetLooper(nullptr);
	// TargetOf returns fPreferred unchecked, so it must not outlive the handler's membership.
	if (fPreferred == handler)
		fPreferred = nullptr;
	return true;
}

int32 BLooper::CountHandlers() const
{
	return fHandlers.CountItems();
}

BHandler* BLooper::HandlerAt(int32 index) const
{
	return static_cast<BHandler*>(fHandlers.ItemAt(index));
}

int32 BLooper::IndexOf(BHandler* handler) const
{
	return fHandlers.IndexOf(handler);
}

void BLooper::SetPreferredHandler(BHandler* handler)
{
	// Null or another looper's handler clears the preference, and such messages go to the looper
	// itself.
	fPreferred = handler && handler->Looper() == this ? handler : nullptr;
}

// --- life -------------------------------------------------------------------

void BLooper::Quit()
{
	// Without a thread to do it, the looper is deleted right here, so the caller's pointer is
	// invalid on return.
	if (!fRunCalled) {
		// Never ran: nothing to stop.
		if (fLock->deleteWhenDone)
			delete this;
		return;
	}
	if (fThread == kit::CurrentThread()) {
		fQuitting = true; // the loop ends after this message
		return;
	}
	// From another thread: ask the loop to end and wait for it. The caller
	// may hold the lock; the loop needs it.
	std::shared_ptr<ThreadEnd> end = fLock->end;
	// The lock is recursive: a caller that locked twice must unlock twice before the loop can go
	// on. The locks are not taken back afterwards.
	while (IsLocked())
		Unlock();
	kit::MessageAccess::PostQuit(*this);
	// Waits through the local reference, as the looper may be gone by now.
	end->Wait();
}

void kit::MessageAccess::PostQuit(BLooper& looper)
{
	auto quit = std::make_unique<BMessage>(B_QUIT_REQUESTED);
	kit::Delivery& delivery = kit::MessageAccess::DeliveryOf(*quit);
	delivery.targetPort = looper.fPort->Token();
	delivery.targetHandler = kQuitToken;
	// Overflow with no time-out, so a full queue does not hold up the quitting thread.
	looper.fPort->Write(quit, 0, kit::Port::Mode::Overflow);
}

std::function<void()> kit::MessageAccess::EndWaiter(BLooper& looper)
{
	std::shared_ptr<ThreadEnd> end = looper.fLock->end;
	// The function holds the ThreadEnd and not the looper, so it may be called after the looper is
	// deleted.
	return [end] { end->Wait(); };
}

bool BLooper::QuitRequested()
{
	return true;
}

// --- locking ----------------------------------------------------------------

bool BLooper::Lock()
{
	fLock->mutex.lock();
	fLock->owner.store(kit::CurrentThread(), std::memory_order_relaxed);
	// Changed after the mutex is taken, so it needs no atomic.
	fLock->count++;
	return true;
}

void BLooper::Unlock()
{
	// An Unlock by a thread that does not hold the lock is ignored.
	if (fLock->owner.load(std::memory_order_relaxed) != kit::CurrentThread())
		return;
	// The owner is cleared while the mutex is still held. Done later, it could overwrite the id of
	// the next thread to lock.
	if (--fLock->count == 0)
		fLock->owner.store(-1, std::memory_order_relaxed);
	fLock->mutex.unlock();
}

status_t BLooper::LockWithTimeout(bigtime_t timeout)
{
	if (timeout == B_INFINITE_TIMEOUT)
		return Lock() ? B_OK : B_ERROR;
	// Zero or a negative time-out makes one attempt without waiting.
	bool locked = timeout <= 0 ? fLock->mutex.try_lock()
	                           : fLock->mutex.try_lock_for(std::chrono::microseconds(timeout));
	if (!locked)
		return B_TIMED_OUT;
	fLock->owner.store(kit::CurrentThread(), std::memory_order_relaxed);
	fLock->count++;
	return B_OK;
}

bool BLooper::IsLocked() const
{
	// Relaxed order is enough: only this thread ever stores its own id, so it cannot mistake
	// another's lock for its own.
	return fLock->owner.load(std::memory_order_relaxed) == kit::CurrentThread();
}

thread_id BLooper::LockingThread() const
{
	return fLock->owner.load(std::memory_order_relaxed);
}

int32 BLooper::CountLocks() const
{
	// The count is read only by the owner; other threads get 0 even while the looper is locked.
	return IsLocked() ? fLock->count : 0;
}

team_id BLooper::Team() const
{
	return kit::CurrentTeam();
}

BLooper* BLooper::LooperForThread(thread_id thread)
{
	return kit::LooperOfThread(thread);
}

// --- scripting ----------------------------------------------------------------

BHandler* BLooper::ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier, int32 what,
                                    const char* property)
{
	BPropertyInfo properties(kLooperProperties);
	int32 match = property ? properties.FindMatch(message, index, specifier, what, property) : -1;
	if (match == 0) {
		int32 position = specifier->GetInt32("index", -1);
		// Counts from the end: with 4 handlers, reverse index 0 gives 3 and reverse index 3 gives
		// 0. A missing index (-1) gives 4, one past the end.
		if (what == B_REVERSE_INDEX_SPECIFIER)
			position = CountHandlers() - 1 - position;
		BHandler* handler = position >= 0 ? HandlerAt(position) : NULL;
		if (!handler) {
			kit::ReplyNotUnderstood(message, B_BAD_INDEX, "Handler index out of range.");
			return NULL;
		}
		// Removes the specifier just used, so the chosen handler sees the next one and Resolve
		// notices the change.
		message->PopSpecifier();
		return handler;
	}
	// The other entries concern the looper itself; its MessageReceived answers them.
	if (match > 0)
		return this;
	return BHandler::ResolveSpecifier(message, index, specifier, what, property);
}

status_t BLooper::GetSupportedSuites(BMessage* data)
{
	if (!data)
		return B_BAD_VALUE;
	status_t status = data->AddString("suites", "suite/vnd.kit-looper");
	if (status != B_OK)
		return status;
	BPropertyInfo properties(kLooperProperties);
	status = data->AddFlat("messages", &properties);
	if (status != B_OK)
		return status;
	// Called last, so the looper's suite precedes the handler's in both fields.
	return BHandler::GetSupportedSuites(data);
}
