#include "Registry.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace kit {

namespace {

std::atomic<team_id> gTeam{-1};

void ForgetTeam()
{
	gTeam.store(-1);
}

struct HandlerEntry {
	BHandler* handler;
	int32 portToken;
};

// Leaked on purpose: threads may still look handlers up while the process
// ends.
struct HandlerTable {
	std::shared_mutex lock;
	std::unordered_map<int32, HandlerEntry> handlers; // guarded by lock
	std::atomic<int32> nextToken{1};
};

HandlerTable& Table()
{
	static HandlerTable* table = new HandlerTable;
	return *table;
}

} // namespace

team_id CurrentTeam()
{
	team_id team = gTeam.load(std::memory_order_relaxed);
	if (team < 0) {
		static pthread_once_t once = PTHREAD_ONCE_INIT;
		pthread_once(&once, [] { pthread_atfork(nullptr, nullptr, ForgetTeam); });
		team = getpid();
		gTeam.store(team, std::memory_order_relaxed);
	}
	return team;
}

thread_id CurrentThread()
{
	thread_local thread_id thread = thread_id(syscall(SYS_gettid));
	return thread;
}

namespace HandlerRegistry {

int32 Add(BHandler* handler)
{
	HandlerTable& table = Table();
	int32 token = table.nextToken.fetch_add(1);
	std::unique_lock lock(table.lock);
	table.handlers.emplace(token, HandlerEntry{handler, -1});
	return token;
}

void Remove(int32 token)
{
	HandlerTable& table = Table();
	std::unique_lock lock(table.lock);
	table.handlers.erase(token);
	// The buckets made for a burst of thousands of handlers (a window's
	// notices) go once few handlers are left; only below an eighth, so that
	// rehashing costs a constant per removal.
	constexpr size_t kSmallTable = 4096; // buckets
	if (table.handlers.bucket_count() > kSmallTable &&
	    table.handlers.size() < table.handlers.bucket_count() / 8)
		table.handlers.rehash(0);
}

void SetPort(int32 token, int32 portToken)
{
	HandlerTable& table = Table();
	std::unique_lock lock(table.lock);
	auto found = table.handlers.find(token);
	if (found != table.handlers.end())
		found->second.portToken = portToken;
}

BHandler* Find(int32 token, int32 portToken)
{
	HandlerTable& table = Table();
	std::shared_lock lock(table.lock);
	auto found = table.handlers.find(token);
	if (found == table.handlers.end())
		return nullptr;
	if (portToken != -1 && found->second.portToken != portToken)
		return nullptr;
	return found->second.handler;
}

bool Belongs(int32 token, int32 portToken)
{
	return Find(token, portToken) != nullptr;
}

int32 PortOf(int32 token)
{
	HandlerTable& table = Table();
	std::shared_lock lock(table.lock);
	auto found = table.handlers.find(token);
	return found == table.handlers.end() ? -1 : found->second.portToken;
}

} // namespace HandlerRegistry

} // namespace kit
