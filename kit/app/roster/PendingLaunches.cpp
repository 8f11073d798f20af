/*
 * Holds messages for programs that are still starting and delivers them from one detached thread
 * per start. An entry in fStarts means that a start is pending: Add creates it, Join appends to
 * its queue, and Run removes it once the queue is empty. fMutex guards the map and the queues but
 * is released during the wait and the deliveries. Callers try Join first and use Add for a new
 * start when it returns false.
 */
#include "PendingLaunches.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <thread>

#include "Errors.h"

#include "LaunchWait.h"
#include "../transport/Log.h"
#include "../transport/TeamRegistry.h"

namespace kit::roster {

namespace {

// Signatures are MIME types: compared without regard to case.
std::string KeyOf(const std::string& signature)
{
	std::string key = signature;
	// The cast to unsigned char is needed because tolower is undefined for negative char values.
	std::transform(key.begin(), key.end(), key.begin(),
	               [](unsigned char c) { return char(std::tolower(c)); });
	return key;
}

} // namespace

PendingLaunches& PendingLaunches::Shared()
{
	// Never destroyed: its threads may still run while the process exits.
	static PendingLaunches* launches = [] {
		auto* created = new PendingLaunches;
		std::atexit([] { Shared().WaitForAll(); });
		return created;
	}();
	return *launches;
}

PendingLaunches::PendingLaunches() = default;

bool PendingLaunches::Join(const std::string& signature,
                           const std::vector<const BMessage*>& messages, team_id* team)
{
	// Run checks for an empty queue and erases the entry under this same lock, so a message is
	// either queued in time for Run to take it or refused with false.
	std::lock_guard lock(fMutex);
	auto found = fStarts.find(KeyOf(signature));
	if (found == fStarts.end())
		return false;
	for (const BMessage* message : messages)
		found->second.queue.push_back(std::make_unique<BMessage>(*message));
	if (team)
		*team = found->second.team;
	return true;
}

void PendingLaunches::Add(const std::string& signature, const std::string& directory,
                          const std::string& program, SpawnedChild child,
                          const std::vector<const BMessage*>& messages, bigtime_t timeout,
                          Deliver deliver)
{
	{
		// The entry must exist before the thread starts, so that Run finds the messages and a Join
		// right after Add finds the start.
		std::lock_guard lock(fMutex);
		Start& start = fStarts[KeyOf(signature)];
		start.team = child.pid;
		for (const BMessage* message : messages)
			start.queue.push_back(std::make_unique<BMessage>(*message));
	}
	std::thread(&PendingLaunches::Run, this, signature, directory, program, std::move(child),
	            timeout, std::move(deliver))
	        .detach();
}

void PendingLaunches::Run(std::string signature, std::string directory, std::string program,
                          SpawnedChild child, bigtime_t timeout, Deliver deliver)
{
	// Stays negative when no instance can be reached; the loop below then drops the messages,
	// including those joined during the wait.
	team_id target = -1;
	switch (WaitForRegistration(directory, child.pid, child.exited.Get(), timeout)) {
		case LaunchOutcome::kRegistered:
			target = child.pid;
			break;
		case LaunchOutcome::kEnded:
			// An exclusive application that another start beat to it: the
			// messages go to the instance that won.
			if (auto running = transport::FindTeam(directory, signature))
				target = running->team;
			break;
		case LaunchOutcome::kTimedOut:
			break;
	}

	const std::string key = KeyOf(signature);
	std::unique_lock lock(fMutex);
	for (;;) {
		Start& start = fStarts[key];
		if (start.queue.empty()) {
			fStarts.erase(key);
			break;
		}
		std::deque<std::unique_ptr<BMessage>> batch;
		// Taking the whole queue lets Join go on during a slow delivery. If a third message
		// arrives while two are being delivered, the next pass finds and sends it, which keeps the
		// order.
		batch.swap(start.queue);
		lock.unlock();
		if (target < 0) {
			transport::Log("%s did not come up to serve its socket: %zu message(s) for %s dropped",
			               program.c_str(), batch.size(), signature.c_str());
		} else {
			std::vector<const BMessage*> messages;
			for (const auto& message : batch)
				messages.push_back(message.get());
			// The pointers borrow from `batch`, so they are valid until this pass ends. A failed
			// batch is logged and not tried again.
			if (status_t status = deliver(target, messages); status != B_OK)
				transport::Log("%s: %zu message(s) could not be delivered (%s)",
				               signature.c_str(), batch.size(), status_text(status));
		}
		lock.lock();
	}
	fIdle.notify_all();
}

void PendingLaunches::WaitForAll()
{
	std::unique_lock lock(fMutex);
	// Each finished start notifies, but the wait ends when the last entry is gone, including
	// starts added meanwhile.
	fIdle.wait(lock, [this] { return fStarts.empty(); });
}

} // namespace kit::roster
