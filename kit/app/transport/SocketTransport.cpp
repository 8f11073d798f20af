// The socket transport behind Transport.h: one Hub per process, the team
// registry in the runtime directory, and exclusive launch.
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>

#include "AppDefs.h"
#include "Frame.h"
#include "Hub.h"
#include "Log.h"
#include "Looper.h"
#include "Message.h"
#include "MessageAccess.h"
#include "Messenger.h"
#include "Port.h"
#include "Registry.h"
#include "RuntimeDirectory.h"
#include "SignalCleanup.h"
#include "TeamLookupCache.h"
#include "TeamRegistry.h"
#include "Transport.h"
#include "TransportInternal.h"
#include "XdgDirectories.h"

namespace kit {

namespace {

using namespace transport;

// How long a second start waits for the running instance to take its
// command line, and how long a quitting application goes on writing what
// it still owes its peers.
constexpr bigtime_t kHandOverTimeout = 10'000'000; // microseconds
constexpr bigtime_t kStopFlushTimeout = 1'000'000; // microseconds
// How long a thread that sent a synchronous request reads the answer off the
// socket itself before it leaves that to the transport thread (and waits on
// its reply port as usual).
constexpr bigtime_t kInlineReplyWindow = 5'000; // microseconds

// The reply port the calling thread waits on while it reads inline, and
// whether its reply has come.
thread_local int32 tAwaitedPort = -1;
thread_local bool tAwaitedArrived = false;

// A return address read from the wire is the peer's word, and it may only
// ever lead back over the connection the message came on. One that names
// another team (this process itself, a third process, or none) would let a
// peer make this process answer itself, flooding its own loopers until two
// of them wait on each other for good, or answer a process of the peer's
// choosing. Such an address is replaced by the peer with no port: the answer
// goes back to the peer, which drops it, and a waiting sender there learns
// nothing it did not ask for.
void KeepReturnAddressOnConnection(team_id peer, Delivery& delivery)
{
	if (delivery.replyTeam == peer)
		return;
	delivery.replyTeam = peer;
	delivery.replyPort = -1;
	delivery.replyHandler = B_NULL_TOKEN;
}

status_t Receive(team_id peer, std::string_view payload)
{
	auto message = std::make_unique<BMessage>();
	if (status_t status = message->Unflatten(payload.data(), static_cast<ssize_t>(payload.size()));
	    status != B_OK)
		return status;
	KeepReturnAddressOnConnection(peer, MessageAccess::DeliveryOf(*message));
	// A looper far behind gets no more from a peer until it catches up: the
	// message is held and offered again (the peer's own queue fills
	// meanwhile). Remote senders may use half of the queue's allowance
	// beyond its capacity, so that a busy looper rarely runs dry while the
	// transport waits to offer more; the other half stays for the kit's own
	// messages (timers, B_NO_REPLY). What the looper took but holds for a
	// next hop that has no room counts as queued.
	const Delivery& delivery = MessageAccess::DeliveryOf(*message);
	if (std::shared_ptr<Port> port = Port::Find(delivery.targetPort);
	    port &&
	    port->CountMessages() + port->Held() >= port->Capacity() + Port::kOverflowAllowance / 2)
		return B_WOULD_BLOCK;
	if (tAwaitedPort >= 0 && message->IsReply() &&
	    MessageAccess::DeliveryOf(*message).targetPort == tAwaitedPort)
		tAwaitedArrived = true;
	// A message for a port that is gone is dropped (its waiting sender gets
	// B_NO_REPLY); that is no fault of the peer.
	DeliverLocal(std::move(message));
	return B_OK;
}

std::string SocketPathOf(team_id team)
{
	std::string directory;
	if (RuntimeDirectory(&directory) != B_OK)
		return std::string();
	return TeamSocketPath(directory, team);
}

Hub& TheHub()
{
	// Never destroyed: its thread may still run while the process exits.
	static Hub* hub = new Hub(Receive, SocketPathOf);
	return *hub;
}

TeamLookupCache& Lookups()
{
	// Never destroyed, like the hub it asks.
	static TeamLookupCache* lookups =
	        new TeamLookupCache([](team_id team) { return TheHub().LiveConnection(team); });
	return *lookups;
}

// This process as an application: guarded by gMutex.
std::mutex gMutex;
TeamRegistration* gRegistration = nullptr;

std::string SelfExecutable()
{
	char path[PATH_MAX];
	ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
	return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

status_t Framed(const BMessage& message, std::string* frame)
{
	ssize_t size = message.FlattenedSize();
	if (size <= 0)
		return size < 0 ? static_cast<status_t>(size) : B_BAD_VALUE;
	if (static_cast<size_t>(size) > kMaxFramePayload)
		return B_BAD_VALUE;
	frame->resize(kFrameHeaderSize + static_cast<size_t>(size));
	EncodeFrameHeader(static_cast<size_t>(size), frame->data());
	return message.Flatten(frame->data() + kFrameHeaderSize, size);
}

// A server holds one descriptor per client. The soft limit is often far
// below what the system allows this process (1,024 against a hard limit of
// hundreds of thousands), and the transport waits with epoll, which has no
// use for small numbers: so it takes what it may.
void RaiseDescriptorLimit()
{
	rlimit limit;
	if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
		limit.rlim_cur = limit.rlim_max;
		setrlimit(RLIMIT_NOFILE, &limit);
	}
}

// Hands this start's command line to the running instance. Returns B_OK
// once it is written to the instance's socket.
status_t HandOver(team_id running, int argc, const char* const* argv)
{
	if (argc <= 1)
		return B_OK; // nothing to hand over: the running one simply stays
	BMessage arguments(B_ARGV_RECEIVED);
	arguments.AddInt32("argc", argc);
	for (int i = 0; i < argc; i++)
		arguments.AddString("argv", argv[i]);
	if (char* cwd = getcwd(nullptr, 0)) {
		arguments.AddString("cwd", cwd);
		free(cwd);
	}
	BMessenger target;
	target.SetTo(running, kApplicationPortToken, B_PREFERRED_TOKEN);
	if (status_t status =
	            target.SendMessage(&arguments, static_cast<BHandler*>(nullptr), kHandOverTimeout);
	    status != B_OK)
		return status;
	return FlushTeam(running, kHandOverTimeout);
}

} // namespace

status_t transport::FlushTeam(team_id team, bigtime_t timeout)
{
	return TheHub().Flush(team, timeout);
}

status_t TransportServe(const char* signature, uint32 flags, int argc, const char* const* argv,
                        std::string* problem)
{
	if (!signature || !signature[0])
		return B_BAD_VALUE;
	std::string directory;
	if (status_t status = RuntimeDirectory(&directory, problem); status != B_OK)
		return status;

	std::lock_guard lock(gMutex);
	if (gRegistration)
		return B_BUSY;
	RaiseDescriptorLimit();
	// Whether another instance runs, and registering this one, happen under
	// one lock: of two simultaneous starts, exactly one becomes the instance.
	LaunchLock launchLock;
	if (status_t status = launchLock.Acquire(directory, signature); status != B_OK)
		return status;
	if ((flags & B_LAUNCH_MASK) == B_EXCLUSIVE_LAUNCH) {
		std::optional<TeamRecord> running = FindTeam(directory, signature);
		if (running && running->team != getpid()) {
			status_t status = HandOver(running->team, argc, argv);
			if (status == B_OK)
				return B_ALREADY_RUNNING;
			// It went away meanwhile: this start becomes the instance.
			Log("could not hand the command line to team %d (%s); starting anew", running->team,
			    status_text(status));
		}
	}

	if (status_t status = TheHub().Listen(TeamSocketPath(directory, getpid())); status != B_OK)
		return status;
	TeamRecord record;
	record.team = getpid();
	record.signature = signature;
	record.flags = flags;
	record.executable = SelfExecutable();
	auto registration = std::make_unique<TeamRegistration>();
	if (status_t status = registration->Create(directory, record); status != B_OK) {
		TheHub().StopListening();
		return status;
	}
	gRegistration = registration.release();
	SignalCleanup::Arm(TeamSocketPath(directory, getpid()), TeamFilePath(directory, getpid()));
	return B_OK;
}

void TransportStop()
{
	{
		std::lock_guard lock(gMutex);
		if (!gRegistration)
			return;
		// Unregistered first: from now on nobody finds this team.
		SignalCleanup::Disarm();
		delete gRegistration;
		gRegistration = nullptr;
	}
	TheHub().Shutdown(kStopFlushTimeout);
}

void TransportAbandon()
{
	SignalCleanup::RemoveNow();
}

team_id TransportFindTeam(const char* signature)
{
	if (!signature || !signature[0])
		return B_BAD_VALUE;
	// The runtime directory follows from these two; the key saves making
	// and checking the directory on every look-up.
	const std::string directoryKey = XdgRuntimeDirectory() + '\n' + XdgCacheHome();
	if (team_id team = Lookups().Find(directoryKey, signature); team > 0)
		return team;
	std::string directory;
	if (RuntimeDirectory(&directory) != B_OK)
		return B_BAD_TEAM_ID;
	std::optional<TeamRecord> record = FindTeam(directory, signature);
	if (!record)
		return B_BAD_TEAM_ID;
	Lookups().Remember(directoryKey, signature, record->team);
	return record->team;
}

bool TransportTeamIsAlive(team_id team)
{
	if (team <= 0)
		return false;
	// A team that serves no socket (a command-line tool) is alive for as
	// long as its connection to us is.
	if (TheHub().IsConnected(team))
		return true;
	std::string directory;
	return RuntimeDirectory(&directory) == B_OK && IsTeamAlive(directory, team);
}

status_t TransportSend(team_id team, const BMessage& message, bigtime_t timeout)
{
	if (team <= 0)
		return B_BAD_TEAM_ID;
	std::string frame;
	if (status_t status = Framed(message, &frame); status != B_OK)
		return status;
	// A looper must never wait for a peer that does not read; any other
	// thread may wait for room up to its time-out.
	OverflowPolicy policy = BLooper::LooperForThread(CurrentThread()) ? OverflowPolicy::kDisconnect
	                                                                  : OverflowPolicy::kWait;
	const Delivery& delivery = MessageAccess::DeliveryOf(message);
	bool waits = delivery.sourceWaiting && !delivery.isReply && delivery.replyTeam == CurrentTeam();
	int32 replyPort = delivery.replyPort;
	Hub& hub = TheHub();
	status_t status = hub.Send(team, std::move(frame), timeout, policy);
	if (status == B_OK && waits && !hub.InTransportThread()) {
		// The transport thread may have taken the reply off the socket
		// before this thread got to it: then it is in the port already.
		std::shared_ptr<Port> port = Port::Find(replyPort);
		tAwaitedPort = replyPort;
		tAwaitedArrived = false;
		hub.ReadInline(team, kInlineReplyWindow,
		               [&port] { return tAwaitedArrived || !port || port->CountMessages() > 0; });
		tAwaitedPort = -1;
	}
	return status;
}

} // namespace kit
