// kit::Port: the bounded message queue of a looper (or the temporary queue
// on which a synchronous sender waits for its reply), named by a
// process-wide token. Messengers find ports by token, never by pointer, so a
// send to a looper that is gone fails with B_BAD_PORT_ID.
//
// A port holds at most `capacity` messages for ordinary senders: a write
// that finds it full waits for room until its time-out. Senders that must
// never wait (the timer thread, the transport thread, B_NO_REPLY answers)
// write with Overflow, which goes past the capacity up to a hard bound.
//
// A looper that forwards to another looper without waiting (so that it goes
// on serving its own queue) asks the port to tell it when there is room
// again (NotifyWhenWritable), and reports the messages it holds meanwhile
// (SetHeld): the transport counts those as queued, so that a peer cannot
// make the forwarding looper hold more than its queue would take.
//
// Such a looper may also let the transport skip it (PassOnWhileIdle):
// messages of one command from another process that arrive while it is
// idle go straight into the next looper's queue, as it would have passed
// them on at once, which saves a thread hand-off (a wake-up, most of the
// cost after a quiet moment) per message. When the next looper is idle too,
// the message may even be answered on its arrival, in the transport thread,
// by a function that needs nothing but the message (ArrivalAnswer): the
// sender then waits for neither looper to wake. The message is queued at
// the next looper before the answer goes out, so whatever the sender asks
// after the answer comes behind it.
//
// Time-outs are measured on the kit's clock (Clock.h); when a test moves a
// ManualClock, NotifyAllPorts wakes every waiter to look at the new time.
//
// Threads: any thread may write; one thread reads (the looper's). The
// registry functions may be called from any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "Message.h"
#include "SupportDefs.h"

class BLooper;

namespace kit {

class Port {
public:
	enum class Mode { Wait, Overflow };
	// Whether the message written still owes its sender the answer, or was
	// answered on its arrival already (the reader then does not answer).
	enum class Answer { kOwed, kGiven };
	// Answers a message passed on while idle, in the transport thread,
	// before it is queued at the next port: the answer for its waiting
	// sender, or null to leave the answer to the next looper. What it does
	// before it returns comes before the answer. It must not wait, and it
	// may read nothing but the message.
	using ArrivalAnswer = std::function<std::unique_ptr<BMessage>(const BMessage&)>;
	// Messages an Overflow write may add beyond the capacity.
	enum { kOverflowAllowance = 4096 };

	// Makes a port and registers it under a new token.
	static std::shared_ptr<Port> Create(int32 capacity, BLooper* owner = nullptr);
	// The registered port with that token, or null.
	static std::shared_ptr<Port> Find(int32 token);
	// Makes the port `token` answer to kApplicationPortToken too (-1: none).
	static void SetApplicationPort(int32 token);
	// Wakes every waiter of every port (the clock changed).
	static void NotifyAllPorts();

	~Port();

	int32 Token() const { return fToken; }
	int32 Capacity() const { return fCapacity; }
	// The looper this port feeds (null for a reply port). Set once.
	BLooper* Owner() const { return fOwner; }
	// The thread that reads this port; a write from it never waits for
	// room (it would wait for itself).
	void SetReaderThread(thread_id thread);

	// Queues the message. On success the message is marked delivered and,
	// when its sender waits, it owes an answer. On failure it is handed
	// back in `message` (B_TIMED_OUT, B_WOULD_BLOCK, B_BAD_PORT_ID).
	status_t Write(std::unique_ptr<BMessage>& message, bigtime_t timeout, Mode mode = Mode::Wait,
	               Answer answer = Answer::kOwed);
	// What the transport calls for a message from another process: Write
	// past the capacity (Overflow, never waiting), or, for a message the
	// port passes on while idle, a write into the next port when it has room.
	status_t Deliver(std::unique_ptr<BMessage>& message);
	// Messages `what` addressed to the looper as a whole (its preferred
	// handler, no specifiers, not a reply) that Deliver gets while the
	// looper is idle go to the handler `handler` of the port `port` of this
	// process instead, when that port has room. Idle: the looper waits for
	// a message with none queued, none in hand and none held (SetHeld), so
	// everything it had before has been passed on already and nothing can
	// overtake. The message keeps its return address, and the next looper
	// owes the answer. One command at a time; `what` 0 ends it. With
	// `answer`, a message whose sender waits and that finds the next looper
	// idle as well is answered by `answer` once it is queued there.
	void PassOnWhileIdle(uint32 what, int32 port, int32 handler, ArrivalAnswer answer = nullptr);
	// Whether `message` was answered on its arrival (PassOnWhileIdle).
	static bool WasAnsweredOnArrival(const BMessage& message);
	// Whether the reader is idle in that sense now.
	bool IsReaderIdle() const;

	// Takes every queued message (at least one) into `out`, waiting until
	// there is one, the time-out passes (B_TIMED_OUT) or the port closes
	// (B_BAD_PORT_ID).
	status_t ReadAll(std::deque<std::unique_ptr<BMessage>>& out, bigtime_t timeout);
	// Takes one message.
	status_t Read(std::unique_ptr<BMessage>* message, bigtime_t timeout);
	int32 CountMessages() const;

	// Posts one message `what` to the handler `handler` of the port
	// `listener` of this process once an ordinary write here would find
	// room (at once when it would now), or once the port closes. The post
	// never waits: it goes past the listener's capacity. One request is
	// kept; a later one replaces it.
	void NotifyWhenWritable(int32 listener, int32 handler, uint32 what);

	// Messages the reader took from this queue but holds for later (see
	// above). Set by the reader's thread; read by any.
	void SetHeld(int32 count) { fHeld.store(count, std::memory_order_relaxed); }
	int32 Held() const { return fHeld.load(std::memory_order_relaxed); }

	// Unregisters the port and refuses further writes; queued messages are
	// dropped (outside the lock), so waiting senders get B_NO_REPLY.
	void Close();
	bool IsClosed() const;

private:
	Port(int32 capacity, BLooper* owner);
	// Waits on `condition` until `ready` or the deadline on the kit clock.
	template <typename Ready>
	bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
	               bigtime_t deadline, Ready ready);
	// Called with fLock after messages left the queue: the room request
	// that is due now, taken out of fRoomListener (what 0: none).
	struct RoomListener {
		int32 port = -1;
		int32 handler = -1;
		uint32 what = 0;
	};
	RoomListener TakeDueListener();
	bool ReaderIdleLocked() const;
	// Posts the request's message; called without fLock.
	static void Notify(const RoomListener& listener);

	mutable std::mutex fLock;
	std::condition_variable fReadable;            // a message arrived, or closed
	std::condition_variable fWritable;            // room became free, or closed
	std::deque<std::unique_ptr<BMessage>> fQueue; // guarded by fLock
	int32 fToken = -1;
	int32 fCapacity;
	BLooper* fOwner;
	thread_id fReaderThread = -1; // guarded by fLock
	int32 fWaitingReaders = 0;    // guarded by fLock
	int32 fWaitingWriters = 0;    // guarded by fLock
	bool fClosed = false;         // guarded by fLock
	RoomListener fRoomListener;   // guarded by fLock
	struct PassOn {
		uint32 what = 0;
		int32 port = -1;
		int32 handler = -1;
		ArrivalAnswer answer;
	};
	PassOn fPassOn; // guarded by fLock
	std::atomic<int32> fHeld{0};
};

// Deadline arithmetic on the kit clock that never overflows.
bigtime_t DeadlineAfter(bigtime_t timeout);

} // namespace kit
