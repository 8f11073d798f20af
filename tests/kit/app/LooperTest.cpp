// BLooper: serial handling, locking, the handler chain, the bounded queue
// and quitting.
#include <gtest/gtest.h>

#include <Clock.h>
#include <Looper.h>
#include <Messenger.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Recorder.h"
#include "Registry.h"
#include "TestEnvironment.h"

using kit::test::Event;
using kit::test::Recorder;
using kit::test::RecordingLooper;

namespace {

// Starts a looper and quits it at the end of the test.
struct RunningLooper {
	// The looper's thread runs from here on, so a test sets its hook through operator-> before it
	// sends the first message.
	explicit RunningLooper(RecordingLooper* looper_) : looper(looper_) { looper->Run(); }
	~RunningLooper()
	{
		// Quit() is called with the lock held and deletes the looper, so no Unlock() may follow
		// and the pointer is dead afterwards.
		if (looper) {
			looper->Lock();
			looper->Quit();
		}
	}
	RecordingLooper* operator->() { return looper; }
	RecordingLooper* looper;
};

} // namespace

TEST(Looper, HandlesMessagesOneAtATimeInOrderWithTheLockHeld)
{
	std::atomic<int> inside{0};
	std::atomic<bool> overlapped{false};
	std::atomic<bool> unlocked{false};
	RunningLooper looper(new RecordingLooper);
	BLooper* raw = looper.looper;
	looper->SetHook([&](BMessage*) {
		// fetch_add returns the value from before the addition: 0 for a call that is alone in the
		// hook, 1 if another call is still between its add and its subtract.
		if (inside.fetch_add(1) != 0)
			overlapped = true;
		if (!raw->IsLocked())
			unlocked = true;
		inside.fetch_sub(1);
		return false;
	});
	constexpr int kThreads = 4, kEach = 250;
	std::vector<std::thread> senders;
	for (int t = 0; t < kThreads; t++) {
		senders.emplace_back([&, t] {
			BMessenger messenger(NULL, raw);
			for (int i = 0; i < kEach; i++) {
				BMessage message('seq ');
				message.AddInt32("thread", t);
				message.AddInt32("index", i);
				ASSERT_EQ(messenger.SendMessage(&message), B_OK);
			}
		});
	}
	for (auto& sender : senders)
		sender.join();
	// The hook returns false, so each message is recorded: 4 threads times 250 make 1000 to wait
	// for.
	ASSERT_TRUE(looper->WaitFor(kThreads * kEach));
	EXPECT_FALSE(overlapped);
	EXPECT_FALSE(unlocked);
	// next[t] is the index expected next from thread t. The threads may interleave freely, but
	// each one's own messages must keep their order: 0:0, 2:0, 0:1 passes, while 0:1 before 0:0
	// fails.
	std::vector<int> next(kThreads, 0);
	for (const BMessage& message : looper->Messages()) {
		int t = message.GetInt32("thread", -1);
		ASSERT_EQ(message.GetInt32("index", -1), next[t]++) << "out of order for " << t;
	}
}

TEST(Looper, LockIsRecursiveAndExcludesOtherThreads)
{
	Event inHandler, release;
	RunningLooper looper(new RecordingLooper);
	looper->SetHook([&](BMessage* message) {
		if (message->what == 'hold') {
			inHandler.Signal();
			release.Wait();
		}
		return false;
	});
	ASSERT_TRUE(looper->Lock());
	ASSERT_TRUE(looper->Lock());
	EXPECT_TRUE(looper->IsLocked());
	EXPECT_EQ(looper->CountLocks(), 2);
	looper->Unlock();
	looper->Unlock();
	EXPECT_FALSE(looper->IsLocked());

	looper->PostMessage('hold');
	// Without this wait the test could take the lock before the looper has picked up 'hold', and
	// the time-out below would not come.
	ASSERT_TRUE(inHandler.Wait());
	// The looper's thread holds the lock while it handles the message.
	EXPECT_EQ(looper->LockWithTimeout(1000), B_TIMED_OUT);
	EXPECT_EQ(looper->LockingThread(), looper->Thread());
	// The hook must be let go before the lock is asked for without a time limit, else both threads
	// would wait forever.
	release.Signal();
	ASSERT_EQ(looper->LockWithTimeout(B_INFINITE_TIMEOUT), B_OK);
	looper->Unlock();
}

TEST(Looper, CurrentMessageAndLooperForThread)
{
	RunningLooper looper(new RecordingLooper);
	BLooper* raw = looper.looper;
	std::atomic<bool> sawCurrent{false}, sawLooper{false};
	looper->SetHook([&](BMessage* message) {
		sawCurrent = raw->CurrentMessage() == message;
		sawLooper = BLooper::LooperForThread(raw->Thread()) == raw;
		return false;
	});
	looper->PostMessage('curr');
	ASSERT_TRUE(looper->WaitFor(1));
	EXPECT_TRUE(sawCurrent);
	EXPECT_TRUE(sawLooper);
	looper->Lock(); // the dispatch is over once we hold the lock
	EXPECT_EQ(looper->CurrentMessage(), nullptr);
	looper->Unlock();
}

// The count of messages a looper took: another for each message its
// thread handles, none on other threads.
TEST(Looper, CountsTheMessagesItsThreadTook)
{
	EXPECT_EQ(kit::MessagesTakenByThisThread(), 0u);
	RunningLooper looper(new RecordingLooper);
	std::vector<uint64> seen;
	looper->SetHook([&](BMessage*) {
		seen.push_back(kit::MessagesTakenByThisThread());
		return false;
	});
	looper->PostMessage('one ');
	looper->PostMessage('two ');
	ASSERT_TRUE(looper->WaitFor(2));
	looper->Lock(); // the handling is over once we hold the lock
	ASSERT_EQ(seen.size(), 2u);
	// Only a change from one message to the next is checked, not a step of one, so callers may
	// compare counts but not rely on their size.
	EXPECT_NE(seen[0], 0u);
	EXPECT_NE(seen[0], seen[1]);
	looper->Unlock();
	EXPECT_EQ(kit::MessagesTakenByThisThread(), 0u);
}

TEST(Looper, UnhandledMessagesGoDownTheHandlerChain)
{
	RunningLooper looper(new RecordingLooper);
	Recorder first("first"), second("second");
	first.SetPassOn(true);
	first.SetHook([](BMessage* message) { return message->what == 'mine'; });
	// The lock is held until the chain is complete, so that the looper's thread never dispatches
	// into a half-linked one.
	looper->Lock();
	looper->AddHandler(&first);
	looper->AddHandler(&second);
	first.SetNextHandler(&second);
	// Messages posted without a handler go to the preferred one, so both posts below start at
	// `first`. Its hook takes 'mine', which ends there, and declines 'pass', which moves on to
	// `second`.
	looper->SetPreferredHandler(&first);
	looper->Unlock();

	looper->PostMessage('mine');
	looper->PostMessage('pass');
	ASSERT_TRUE(second.WaitFor(1));
	ASSERT_TRUE(first.WaitFor(2));
	EXPECT_EQ(second.Messages()[0].what, uint32('pass'));

	// At the end of the chain a waiting sender hears "not understood".
	Recorder last("last");
	last.SetPassOn(true);
	looper->Lock();
	looper->AddHandler(&last);
	looper->Unlock();
	BMessage reply;
	ASSERT_EQ(BMessenger(&last).SendMessage('what', &reply), B_OK);
	EXPECT_EQ(reply.what, uint32(B_MESSAGE_NOT_UNDERSTOOD));

	// The handlers are locals declared after the looper and so are destroyed before it quits. They
	// have to be removed first, or it would keep pointers to dead objects. Removing `first` also
	// clears the preferred handler.
	looper->Lock();
	looper->RemoveHandler(&first);
	looper->RemoveHandler(&second);
	looper->RemoveHandler(&last);
	looper->Unlock();
	EXPECT_EQ(looper->PreferredHandler(), nullptr);
}

TEST(Looper, PostToAHandlerOfAnotherLooperFails)
{
	RunningLooper looper(new RecordingLooper);
	BHandler stranger;
	// The stranger was never added to this looper, so the post is refused instead of being
	// delivered to a handler outside its lock.
	EXPECT_EQ(looper->PostMessage('x', &stranger), B_MISMATCHED_VALUES);
	// The cast selects the overload that takes a message rather than a command number.
	EXPECT_EQ(looper->PostMessage((BMessage*)NULL), B_BAD_VALUE);
}

TEST(Looper, FullQueueMakesSendersWaitOrTimeOut)
{
	kit::ScopedManualClock clock;
	Event inHandler, release;
	RunningLooper looper(new RecordingLooper("small", 2));
	looper->SetHook([&](BMessage* message) {
		if (message->what == 'hold') {
			inHandler.Signal();
			release.Wait();
		}
		return false;
	});
	BMessenger messenger(NULL, looper.looper);
	ASSERT_EQ(looper->PostMessage('hold'), B_OK);
	// Once the hook has 'hold', it no longer takes up room in the queue of 2. Both 'fill' messages
	// then fit, and the third finds it full and fails at once with a time-out of 0.
	ASSERT_TRUE(inHandler.Wait());
	BMessage fill('fill');
	ASSERT_EQ(messenger.SendMessage(&fill, (BHandler*)NULL, 0), B_OK);
	ASSERT_EQ(messenger.SendMessage(&fill, (BHandler*)NULL, 0), B_OK);
	EXPECT_EQ(messenger.SendMessage(&fill, (BHandler*)NULL, 0), B_WOULD_BLOCK);

	// A time-out on the kit clock: it passes when the clock is moved on.
	std::atomic<status_t> timedOut{1};
	std::thread waiter([&] { timedOut = messenger.SendMessage(&fill, (BHandler*)NULL, 5000); });
	// The waiter may start its wait only after some of these steps, so the clock is moved until a
	// status replaces the 1. Five steps of 1000 after its start cover the 5000.
	while (timedOut == 1) {
		clock->Advance(1000);
		std::this_thread::yield();
	}
	waiter.join();
	EXPECT_EQ(timedOut, B_TIMED_OUT);

	// An infinite time-out waits for room.
	std::atomic<status_t> waited{1};
	std::thread patient([&] { waited = messenger.SendMessage(&fill); });
	release.Signal();
	patient.join();
	EXPECT_EQ(waited, B_OK);
	// The four are 'hold', the two that filled the queue and the patient sender's. The refused and
	// the timed-out message never got in.
	ASSERT_TRUE(looper->WaitFor(4));
}

TEST(Looper, QuitFromInsideDeletesTheLooper)
{
	Event deleted;
	// No RunningLooper here: the looper deletes itself, and a second Quit() at the end would reach
	// a dead object. The function passed last is called on its deletion.
	auto* looper = new RecordingLooper("quitter", B_LOOPER_PORT_DEFAULT_CAPACITY,
	                                   [&] { deleted.Signal(); });
	looper->SetHook([looper](BMessage* message) {
		if (message->what == 'quit')
			looper->Quit();
		return false;
	});
	looper->Run();
	BMessenger messenger(NULL, looper);
	ASSERT_EQ(messenger.SendMessage('quit'), B_OK);
	ASSERT_TRUE(deleted.Wait());
	// The messenger outlives its target and must notice that, rather than reach into the deleted
	// looper.
	EXPECT_FALSE(messenger.IsValid());
	EXPECT_EQ(messenger.SendMessage('late'), B_BAD_PORT_ID);
}

TEST(Looper, QuitFromOutsideWaitsForTheLoop)
{
	bool deleted = false;
	auto* looper =
	        new RecordingLooper("outside", B_LOOPER_PORT_DEFAULT_CAPACITY, [&] { deleted = true; });
	looper->Run();
	looper->PostMessage('one');
	looper->Lock();
	looper->Quit();
	EXPECT_TRUE(deleted); // Quit returned after the looper was gone

	bool neverRan = false;
	auto* idle =
	        new RecordingLooper("idle", B_LOOPER_PORT_DEFAULT_CAPACITY, [&] { neverRan = true; });
	// Without a thread there is no loop to wait for, and Quit() deletes the looper directly.
	idle->Quit();
	EXPECT_TRUE(neverRan);
}

TEST(Looper, QuitRequestedDecides)
{
	Event deleted;
	auto* looper =
	        new RecordingLooper("asked", B_LOOPER_PORT_DEFAULT_CAPACITY, [&] { deleted.Signal(); });
	looper->SetAllowQuit(false);
	looper->Run();
	BMessenger messenger(looper);
	BMessage reply;
	ASSERT_EQ(messenger.SendMessage(B_QUIT_REQUESTED, &reply), B_OK);
	// The default is the opposite of what is expected, here and in the second check, so a reply
	// without "result" fails the test.
	EXPECT_FALSE(reply.GetBool("result", true));
	EXPECT_TRUE(messenger.IsValid());
	looper->Lock();
	looper->SetAllowQuit(true);
	looper->Unlock();
	ASSERT_EQ(messenger.SendMessage(B_QUIT_REQUESTED, &reply), B_OK);
	EXPECT_TRUE(reply.GetBool("result", false));
	// The reply can arrive before the looper is gone, so its deletion is waited for separately.
	ASSERT_TRUE(deleted.Wait());
}

TEST(Looper, MessagesPostedBeforeRunWaitForTheThread)
{
	auto* looper = new RecordingLooper("late start");
	looper->PostMessage('earl');
	looper->PostMessage('ier ');
	EXPECT_EQ(looper->Thread(), -1);
	thread_id thread = looper->Run();
	EXPECT_GE(thread, 0);
	EXPECT_EQ(looper->Thread(), thread); // known as soon as Run returns
	// Taken on for its Quit() at the end. Its constructor calls Run() a second time, which is
	// refused, as the last check shows.
	RunningLooper running(looper);
	ASSERT_TRUE(looper->WaitFor(2));
	EXPECT_EQ(looper->Messages()[0].what, uint32('earl'));
	EXPECT_EQ(looper->Run(), B_BAD_VALUE); // once only
}

TEST(Looper, DetachCurrentMessageKeepsItAlive)
{
	RunningLooper looper(new RecordingLooper);
	BLooper* raw = looper.looper;
	std::unique_ptr<BMessage> kept;
	looper->SetHook([&](BMessage*) {
		// Detaching hands ownership to the caller, so the looper no longer deletes the message
		// after the dispatch.
		kept.reset(raw->DetachCurrentMessage());
		return false;
	});
	BMessage message('keep');
	message.AddString("text", "still here");
	looper->PostMessage(&message);
	ASSERT_TRUE(looper->WaitFor(1));
	// The message may be recorded while its dispatch is still going on. Holding the lock means
	// that it is over, and `kept` must survive it.
	looper->Lock();
	ASSERT_TRUE(kept);
	EXPECT_STREQ(kept->GetString("text", ""), "still here");
	looper->Unlock();
}

// A handler that takes scripting requests away while resolving them, to
// answer them later.
class RequestKeeper : public BHandler {
public:
	BHandler* ResolveSpecifier(BMessage*, int32, BMessage*, int32, const char*) override
	{
		// This runs before the message is dispatched, so the looper must cope with losing it this
		// early. NULL then leaves it no handler to dispatch to.
		kept.reset(Looper()->DetachCurrentMessage());
		taken.Signal();
		return NULL;
	}
	std::unique_ptr<BMessage> kept;
	Event taken;
};

TEST(Looper, DetachCurrentMessageWhileResolvingKeepsItAlive)
{
	RunningLooper looper(new RecordingLooper);
	RequestKeeper keeper;
	looper->Lock();
	looper->AddHandler(&keeper);
	looper->Unlock();
	BMessage request(B_GET_PROPERTY);
	// The specifier makes this a scripting request that has to be resolved, which is what leads to
	// ResolveSpecifier().
	request.AddSpecifier("Later");
	request.AddString("text", "still here");
	ASSERT_EQ(BMessenger(&keeper).SendMessage(&request), B_OK);
	ASSERT_TRUE(keeper.taken.Wait());
	looper->Lock();
	ASSERT_TRUE(keeper.kept);
	EXPECT_STREQ(keeper.kept->GetString("text", ""), "still here");
	looper->RemoveHandler(&keeper);
	looper->Unlock();
}

TEST(Looper, ManyMessagesMadeInOneThreadAndFreedInAnother)
{
	// Messages are recycled between threads; their contents must never mix.
	RunningLooper looper(new RecordingLooper);
	std::atomic<int64> sum{0};
	std::atomic<int> wrong{0};
	looper->SetHook([&](BMessage* message) {
		if (message->what != 'many')
			return false;
		int32 value = message->GetInt32("value", -1);
		// The two fields vouch for each other: value 5 needs check 15. If both are missing, the
		// defaults fail as well, since -1 * 3 is not -2.
		if (message->GetInt32("check", -2) != value * 3)
			wrong++;
		sum += value;
		return true; // not recorded: keeps the test lean
	});
	constexpr int kThreads = 4, kEach = 20000;
	std::vector<std::thread> senders;
	for (int t = 0; t < kThreads; t++) {
		senders.emplace_back([&] {
			BMessenger messenger(looper.looper);
			for (int i = 0; i < kEach; i++) {
				BMessage message('many');
				message.AddInt32("value", i);
				message.AddInt32("check", i * 3);
				messenger.SendMessage(&message);
			}
		}); // each thread ends with blocks in its cache
	}
	for (auto& sender : senders)
		sender.join();
	BMessage reply;
	// The senders have been joined, so 'sync' is queued behind all their messages, and any answer
	// to it means that they were handled.
	ASSERT_EQ(BMessenger(looper.looper).SendMessage('sync', &reply), B_OK); // all handled
	EXPECT_EQ(wrong, 0);
	// Each thread sends 0 to 19999, which adds up to 199990000, so four of them make 799960000. A
	// lost or doubled message with a value other than 0 changes the sum.
	EXPECT_EQ(sum, int64(kThreads) * kEach * (kEach - 1) / 2);
}

TEST(Looper, AHandlerThatThrowsDoesNotEndTheLooper)
{
	RunningLooper looper(new RecordingLooper);
	looper->SetHook([](BMessage* message) {
		if (message->what == 'thro')
			throw std::runtime_error("handler failed");
		return false;
	});
	testing::internal::CaptureStderr();
	looper->PostMessage('thro');
	looper->PostMessage('next');
	// Messages are handled in turn, so once 'next' is recorded the exception has been caught and
	// reported, and the capture can end. 'thro' left the hook by throwing and is not recorded,
	// which makes 'next' the first.
	ASSERT_TRUE(looper->WaitFor(1));
	std::string errors = testing::internal::GetCapturedStderr();
	EXPECT_EQ(looper->Messages()[0].what, uint32('next'));
	EXPECT_NE(errors.find("handler failed"), std::string::npos);
}
