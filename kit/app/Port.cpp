#include "Port.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "Clock.h"
#include "Delivery.h"
#include "MessageAccess.h"
#include "Messenger.h"
#include "Registry.h"
#include "RunnerTimer.h"
#include "Transport.h"

namespace kit {

namespace {

// Every port of the process by token. Leaked on purpose: threads that
// outlive main's return may still look ports up.
struct PortTable {
	std::shared_mutex lock;
	std::unordered_map<int32, std::weak_ptr<Port>> ports; // guarded by lock
	std::weak_ptr<Port> application;                      // guarded by lock
	std::atomic<int32> nextToken{1};
};

PortTable& Table()
{
	static PortTable* table = new PortTable;
	return *table;
}

} // namespace

bigtime_t DeadlineAfter(bigtime_t timeout)
{
	if (timeout == B_INFINITE_TIMEOUT)
		return B_INFINITE_TIMEOUT;
	if (timeout < 0)
		timeout = 0;
	bigtime_t now = system_time();
	return now > B_INFINITE_TIMEOUT - timeout ? B_INFINITE_TIMEOUT : now + timeout;
}

std::shared_ptr<Port> Port::Create(int32 capacity, BLooper* owner)
{
	std::shared_ptr<Port> port(new Port(capacity > 0 ? capacity : 1, owner));
	PortTable& table = Table();
	port->fToken = table.nextToken.fetch_add(1);
	std::unique_lock lock(table.lock);
	table.ports.emplace(port->fToken, port);
	return port;
}

std::shared_ptr<Port> Port::Find(int32 token)
{
	PortTable& table = Table();
	std::shared_lock lock(table.lock);
	if (token == kApplicationPortToken)
		return table.application.lock();
	auto found = table.ports.find(token);
	return found == table.ports.end() ? nullptr : found->second.lock();
}

void Port::SetApplicationPort(int32 token)
{
	PortTable& table = Table();
	std::unique_lock lock(table.lock);
	auto found = table.ports.find(token);
	if (found == table.ports.end())
		table.application.reset();
	else
		table.application = found->second;
}

void Port::NotifyAllPorts()
{
	std::vector<std::shared_ptr<Port>> ports;
	{
		PortTable& table = Table();
		std::shared_lock lock(table.lock);
		ports.reserve(table.ports.size());
		for (auto& [token, weak] : table.ports) {
			if (auto port = weak.lock())
				ports.push_back(std::move(port));
		}
	}
	for (auto& port : ports) {
		std::lock_guard lock(port->fLock);
		port->fReadable.notify_all();
		port->fWritable.notify_all();
	}
}

Port::Port(int32 capacity, BLooper* owner) : fCapacity(capacity), fOwner(owner)
{
}

Port::~Port()
{
	Close();
}

void Port::SetReaderThread(thread_id thread)
{
	std::lock_guard lock(fLock);
	fReaderThread = thread;
}

template <typename Ready>
bool Port::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
                     bigtime_t deadline, Ready ready)
{
	if (!ready()) {
		// This thread may owe the timer thread a wake; it may be a while
		// before it runs again.
		RunnerTimer::GiveOwedWake();
	}
	while (!ready()) {
		if (deadline == B_INFINITE_TIMEOUT) {
			condition.wait(lock);
			continue;
		}
		bigtime_t now = system_time();
		if (now >= deadline)
			return false;
		if (IsSystemClock())
			condition.wait_for(lock, std::chrono::microseconds(deadline - now));
		else
			condition.wait(lock); // a manual clock: woken by NotifyAllPorts
	}
	return true;
}

status_t Port::Write(std::unique_ptr<BMessage>& message, bigtime_t timeout, Mode mode,
                     Answer answer)
{
	Delivery& delivery = MessageAccess::DeliveryOf(*message);
	std::unique_lock lock(fLock);
	if (fClosed)
		return B_BAD_PORT_ID;
	if (int32(fQueue.size()) >= fCapacity) {
		if (mode == Mode::Overflow) {
			if (int32(fQueue.size()) >= fCapacity + kOverflowAllowance)
				return B_WOULD_BLOCK;
		} else if (timeout <= 0 || fReaderThread == CurrentThread()) {
			return B_WOULD_BLOCK;
		} else {
			fWaitingWriters++;
			bool room = WaitUntil(lock, fWritable, DeadlineAfter(timeout),
			                      [this] { return fClosed || int32(fQueue.size()) < fCapacity; });
			fWaitingWriters--;
			if (fClosed)
				return B_BAD_PORT_ID;
			if (!room)
				return B_TIMED_OUT;
		}
	}
	delivery.delivered = true;
	delivery.answeredOnArrival = answer == Answer::kGiven && delivery.sourceWaiting;
	delivery.replied = delivery.answeredOnArrival;
	delivery.replyOwed = delivery.sourceWaiting && !delivery.answeredOnArrival;
	fQueue.push_back(std::move(message));
	if (fWaitingReaders > 0)
		fReadable.notify_one();
	return B_OK;
}

void Port::PassOnWhileIdle(uint32 what, int32 port, int32 handler, ArrivalAnswer answer)
{
	std::lock_guard lock(fLock);
	fPassOn = PassOn{what, port, handler, std::move(answer)};
}

bool Port::WasAnsweredOnArrival(const BMessage& message)
{
	return MessageAccess::DeliveryOf(message).answeredOnArrival;
}

bool Port::ReaderIdleLocked() const
{
	// The loop reads only with nothing in hand, so a waiting reader holds
	// nothing but what it reported as held.
	return !fClosed && fQueue.empty() && fWaitingReaders > 0 &&
	       fHeld.load(std::memory_order_relaxed) == 0;
}

bool Port::IsReaderIdle() const
{
	std::lock_guard lock(fLock);
	return ReaderIdleLocked();
}

status_t Port::Deliver(std::unique_ptr<BMessage>& message)
{
	std::unique_lock lock(fLock);
	const Delivery& delivery = MessageAccess::DeliveryOf(*message);
	if (ReaderIdleLocked() && fPassOn.what != 0 && message->what == fPassOn.what && !delivery.isReply &&
	    delivery.targetHandler == B_PREFERRED_TOKEN && !message->HasSpecifiers()) {
		// The next port is written with this one still locked, so nothing
		// this looper is given meanwhile can get there first. Port locks
		// are only ever nested in this order (a port, then the one it
		// passes on to).
		std::shared_ptr<Port> next = Find(fPassOn.port);
		if (next && next.get() != this) {
			Delivery& moved = MessageAccess::DeliveryOf(*message);
			const int32 port = moved.targetPort;
			moved.targetPort = next->Token();
			moved.targetHandler = fPassOn.handler;
			// Answered here only when the next looper is idle as well: one
			// that is busy answers in its turn, so that a sender never gets
			// ahead of it by more than the one message it waits for.
			std::unique_ptr<BMessage> answer;
			if (fPassOn.answer && moved.sourceWaiting && next->IsReaderIdle())
				answer = fPassOn.answer(*message);
			const Delivery returnAddress = moved;
			// Only when it has room: a full next queue is the looper's to
			// wait for, in order with what it holds.
			if (next->Write(message, 0, Mode::Wait, answer ? Answer::kGiven : Answer::kOwed) ==
			    B_OK) {
				lock.unlock();
				// Queued first: whatever the sender asks after the answer
				// comes behind the message, in either looper.
				if (answer)
					SendAnswer(returnAddress, *answer);
				return B_OK;
			}
			moved.targetPort = port;
			moved.targetHandler = B_PREFERRED_TOKEN;
		}
	}
	lock.unlock();
	return Write(message, 0, Mode::Overflow);
}

status_t Port::ReadAll(std::deque<std::unique_ptr<BMessage>>& out, bigtime_t timeout)
{
	std::unique_lock lock(fLock);
	if (fQueue.empty() && !fClosed) {
		if (timeout <= 0)
			return B_WOULD_BLOCK;
		fWaitingReaders++;
		WaitUntil(lock, fReadable, DeadlineAfter(timeout),
		          [this] { return fClosed || !fQueue.empty(); });
		fWaitingReaders--;
	}
	if (fQueue.empty())
		return fClosed ? B_BAD_PORT_ID : B_TIMED_OUT;
	if (out.empty())
		std::swap(out, fQueue);
	else {
		for (auto& message : fQueue)
			out.push_back(std::move(message));
		fQueue.clear();
	}
	if (fWaitingWriters > 0)
		fWritable.notify_all();
	RoomListener due = TakeDueListener();
	lock.unlock();
	Notify(due);
	return B_OK;
}

status_t Port::Read(std::unique_ptr<BMessage>* message, bigtime_t timeout)
{
	std::unique_lock lock(fLock);
	if (fQueue.empty() && !fClosed) {
		if (timeout <= 0)
			return B_WOULD_BLOCK;
		fWaitingReaders++;
		WaitUntil(lock, fReadable, DeadlineAfter(timeout),
		          [this] { return fClosed || !fQueue.empty(); });
		fWaitingReaders--;
	}
	if (fQueue.empty())
		return fClosed ? B_BAD_PORT_ID : B_TIMED_OUT;
	*message = std::move(fQueue.front());
	fQueue.pop_front();
	if (fWaitingWriters > 0)
		fWritable.notify_one();
	RoomListener due = TakeDueListener();
	lock.unlock();
	Notify(due);
	return B_OK;
}

void Port::NotifyWhenWritable(int32 listener, int32 handler, uint32 what)
{
	RoomListener due;
	{
		std::lock_guard lock(fLock);
		fRoomListener = RoomListener{listener, handler, what};
		due = TakeDueListener();
	}
	Notify(due);
}

Port::RoomListener Port::TakeDueListener()
{
	RoomListener due;
	if (fRoomListener.what != 0 && (fClosed || int32(fQueue.size()) < fCapacity))
		std::swap(due, fRoomListener);
	return due;
}

void Port::Notify(const RoomListener& listener)
{
	if (listener.what == 0)
		return;
	// Past the capacity: the listener may be the looper whose queue is
	// full, and this may be the thread it waits for.
	SendTo(Address{CurrentTeam(), listener.port, listener.handler},
	       std::make_unique<BMessage>(listener.what), 0, Mode::Overflow);
}

int32 Port::CountMessages() const
{
	std::lock_guard lock(fLock);
	return int32(fQueue.size());
}

void Port::Close()
{
	{
		PortTable& table = Table();
		std::unique_lock lock(table.lock);
		auto found = table.ports.find(fToken);
		if (found != table.ports.end()) {
			auto registered = found->second.lock();
			if (!registered || registered.get() == this)
				table.ports.erase(found);
		}
		if (auto application = table.application.lock(); !application || application.get() == this)
			table.application.reset();
	}
	std::deque<std::unique_ptr<BMessage>> dropped;
	RoomListener due;
	{
		std::lock_guard lock(fLock);
		fClosed = true;
		std::swap(dropped, fQueue);
		fReadable.notify_all();
		fWritable.notify_all();
		due = TakeDueListener();
	}
	// Destroying them here, outside the lock, sends B_NO_REPLY to waiters.
	dropped.clear();
	// A looper holding messages for this port learns that they cannot go.
	Notify(due);
}

bool Port::IsClosed() const
{
	std::lock_guard lock(fLock);
	return fClosed;
}

} // namespace kit
