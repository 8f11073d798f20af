// Test helpers for loopers: a handler that keeps a copy of every message it
// receives and lets the test wait for a number of them (bounded waits, no
// sleeping).
#pragma once

#include <gtest/gtest.h>

#include <Looper.h>
#include <Message.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace kit::test {

class Recorder : public BHandler {
public:
	explicit Recorder(const char* name = "recorder") : BHandler(name) {}

	void MessageReceived(BMessage* message) override
	{
		if (fHook && fHook(message))
			return Record(message);
		Record(message);
		if (fPassOn)
			BHandler::MessageReceived(message);
	}

	// Waits until `count` messages arrived; false after the limit.
	bool WaitFor(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20))
	{
		std::unique_lock lock(fLock);
		return fArrived.wait_for(lock, limit, [&] { return fMessages.size() >= count; });
	}
	std::vector<BMessage> Messages()
	{
		std::lock_guard lock(fLock);
		return fMessages;
	}
	size_t Count()
	{
		std::lock_guard lock(fLock);
		return fMessages.size();
	}
	// Runs before recording; returning true skips the default handling.
	void SetHook(std::function<bool(BMessage*)> hook) { fHook = std::move(hook); }
	// Lets BHandler's default handling run too (chain, not-understood).
	void SetPassOn(bool passOn) { fPassOn = passOn; }

private:
	void Record(BMessage* message)
	{
		std::lock_guard lock(fLock);
		fMessages.push_back(*message);
		fArrived.notify_all();
	}

	std::mutex fLock;
	std::condition_variable fArrived;
	std::vector<BMessage> fMessages;
	std::function<bool(BMessage*)> fHook;
	bool fPassOn = false;
};

// A looper that records what reaches its own MessageReceived and tells when
// it is deleted.
class RecordingLooper : public BLooper {
public:
	RecordingLooper(const char* name = "looper", int32 capacity = B_LOOPER_PORT_DEFAULT_CAPACITY,
	                std::function<void()> deleted = nullptr)
	    : BLooper(name, B_NORMAL_PRIORITY, capacity), fDeleted(std::move(deleted))
	{
	}
	~RecordingLooper() override
	{
		if (fDeleted)
			fDeleted();
	}
	void MessageReceived(BMessage* message) override
	{
		if (fHook && fHook(message))
			return;
		{
			std::lock_guard lock(fLock);
			fMessages.push_back(*message);
			fArrived.notify_all();
		}
		BLooper::MessageReceived(message);
	}
	bool QuitRequested() override { return fAllowQuit; }

	bool WaitFor(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20))
	{
		std::unique_lock lock(fLock);
		return fArrived.wait_for(lock, limit, [&] { return fMessages.size() >= count; });
	}
	std::vector<BMessage> Messages()
	{
		std::lock_guard lock(fLock);
		return fMessages;
	}
	void SetHook(std::function<bool(BMessage*)> hook) { fHook = std::move(hook); }
	void SetAllowQuit(bool allow) { fAllowQuit = allow; }

private:
	std::mutex fLock;
	std::condition_variable fArrived;
	std::vector<BMessage> fMessages;
	std::function<bool(BMessage*)> fHook;
	std::function<void()> fDeleted;
	bool fAllowQuit = true;
};

} // namespace kit::test
