/*
 * Checks that changes to a watched file or directory reach a handler as B_NODE_MONITOR messages. A
 * test sets a watch, makes a change itself, in a thread or through another program, and waits
 * until a Watcher has the message. The looper's thread stores messages and the test's thread reads
 * them, so both go through the Watcher's lock. To show that a message did not come, or came once,
 * a test makes a later change and waits for that one first, because the monitor handles events in
 * order. The watch has to be in place before the change it should report.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "AppDefs.h"
#include "File.h"
#include "Looper.h"
#include "Messenger.h"
#include "Node.h"
#include "NodeMonitor.h"
#include "StorageTestUtil.h"
#include "TestEnvironment.h"
#include "TypeConstants.h"

// POSIX leaves this declaration to the program. RunProgram passes it on, so that a child gets the
// environment of the test, including any changes made to it.
extern char** environ;

namespace {

// A handler that keeps every node-monitor message it gets and, like the
// settings window, reads the named attribute's value when it gets one.
class Watcher : public BHandler {
public:
	explicit Watcher(const char* name = "watcher") : BHandler(name) {}

	// Runs in the looper's thread. The value is stored before the message is, so a test that has
	// seen a message also finds the value read for it in Seen().
	void MessageReceived(BMessage* message) override
	{
		if (message->what != B_NODE_MONITOR)
			return BHandler::MessageReceived(message);
		std::string attr;
		const char* name = NULL;
		if (message->FindString("attr", &name) == B_OK) {
			attr = name;
			// Stays -1 when no path was set. The read happens before the lock is taken, so a
			// waiting test is not held up by file access.
			int32 value = -1;
			if (!fPath.empty())
				BNode(fPath.c_str()).ReadAttr(name, B_INT32_TYPE, 0, &value, sizeof(value));
			// This lock ends with the block. The one below takes the same mutex again, and since
			// std::mutex is not recursive the two must not overlap.
			std::lock_guard lock(fLock);
			fSeen[attr] = value;
		}
		std::lock_guard lock(fLock);
		fMessages.push_back(*message);
		fArrived.notify_all();
	}

	// Waits until a message satisfies `match`; false after the limit.
	bool WaitFor(std::function<bool(const BMessage&)> match)
	{
		std::unique_lock lock(fLock);
		// The search covers all messages kept so far, so one that came before the call counts, and
		// one that satisfied an earlier wait does so again. The lock is held while `match` runs,
		// so `match` must not call Messages() or Seen() on this watcher.
		return fArrived.wait_for(lock, std::chrono::seconds(20), [&] {
			for (const BMessage& message : fMessages) {
				if (match(message))
					return true;
			}
			return false;
		});
	}
	bool WaitForAttr(const std::string& attr)
	{
		return WaitFor([&](const BMessage& m) { return AttrOf(m) == attr; });
	}
	// Returns a copy, so that a caller can go through it without the lock while more messages
	// arrive.
	std::vector<BMessage> Messages()
	{
		std::lock_guard lock(fLock);
		return fMessages;
	}
	std::map<std::string, int32> Seen()
	{
		std::lock_guard lock(fLock);
		return fSeen;
	}
	// Sets the path without the lock, and the looper's thread reads it without the lock too. Call
	// it before the first watch is set.
	void ReadValuesOf(const std::string& path) { fPath = path; }

	// Gives an empty string for a message that names no attribute.
	static std::string AttrOf(const BMessage& message)
	{
		const char* name = NULL;
		return message.FindString("attr", &name) == B_OK ? name : "";
	}

private:
	std::mutex fLock;
	std::condition_variable fArrived;
	std::vector<BMessage> fMessages;
	std::map<std::string, int32> fSeen; // attribute -> value read on its last message
	std::string fPath;
};

// Gives each test a new file, open in fNode and identified by fRef, and a running looper with two
// watchers, so that one can serve as a check on the other.
class NodeMonitorTest : public testing::Test {
protected:
	void SetUp() override
	{
		fDirectory = kit::test::FreshDirectory();
		fPath = fDirectory + "/settings";
		// This object only creates the file and goes out of scope at the end of SetUp. The tests
		// write through fNode.
		BFile file(fPath.c_str(), B_READ_WRITE | B_CREATE_FILE);
		ASSERT_EQ(file.InitCheck(), B_OK);
		fNode.SetTo(fPath.c_str());
		ASSERT_EQ(fNode.GetNodeRef(&fRef), B_OK);
		fLooper = new BLooper("monitor test");
		// The watchers join the looper before any test runs, because watch_node refuses a handler
		// that is in no looper.
		fLooper->AddHandler(&fWatcher);
		fLooper->AddHandler(&fOther);
		fLooper->Run();
	}

	void TearDown() override
	{
		// The watches end first, so that the monitor has no target left here. The watchers are
		// members of the fixture and must leave the looper before it quits. Quit is called with
		// the looper locked and disposes of it, which is why it was made with new and is not
		// deleted here.
		stop_watching(&fWatcher);
		stop_watching(&fOther);
		fLooper->Lock();
		fLooper->RemoveHandler(&fWatcher);
		fLooper->RemoveHandler(&fOther);
		fLooper->Quit();
	}

	// WriteAttr returns the number of bytes written, 4 for an int32. A failed ASSERT in here
	// returns from this helper only, not from the test that called it.
	void Write(const char* name, int32 value)
	{
		ASSERT_EQ(fNode.WriteAttr(name, B_INT32_TYPE, 0, &value, sizeof(value)), 4);
	}

	// Messages about `attr` among those that reached `watcher`.
	static std::vector<BMessage> About(Watcher& watcher, const std::string& attr)
	{
		std::vector<BMessage> found;
		for (const BMessage& message : watcher.Messages()) {
			if (Watcher::AttrOf(message) == attr)
				found.push_back(message);
		}
		return found;
	}

	std::string fDirectory;
	std::string fPath;
	BNode fNode;
	node_ref fRef;
	BLooper* fLooper = nullptr;
	Watcher fWatcher;
	Watcher fOther{"other"};
};

// Returns the exit code, or -1 if the program could not be started or was ended by a signal. The
// child has finished on return, so its change to the file has been made.
int RunProgram(const std::vector<std::string>& arguments)
{
	// The pointers refer to the strings in `arguments`, which must live until the spawn. The array
	// has to end with a null pointer.
	std::vector<char*> argv;
	for (const std::string& argument : arguments)
		argv.push_back(const_cast<char*>(argument.c_str()));
	argv.push_back(nullptr);
	pid_t pid;
	if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
		return -1;
	int status = 0;
	waitpid(pid, &status, 0);
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A name with a slash is not looked up in PATH, so this runs the tool in the build tree and not
// another of the same name.
std::string Tool(const char* name)
{
	return kit::test::BinaryDir() + "/kit/tools/attr/" + name;
}

// The command is a function because the cases are made before any test runs, while the path of the
// file is known only after SetUp.
struct OtherProcess {
	const char* label;
	std::function<std::vector<std::string>(const std::string& path)> command;
};

void PrintTo(const OtherProcess& p, std::ostream* os)
{
	*os << p.label;
}

class ChangeFromAnotherProcess : public NodeMonitorTest,
                                 public testing::WithParamInterface<OtherProcess> {};

TEST_P(ChangeFromAnotherProcess, ArrivesAsOneMessage)
{
	ASSERT_EQ(watch_node(&fRef, B_WATCH_ATTR, &fWatcher), B_OK);
	ASSERT_EQ(RunProgram(GetParam().command(fPath)), 0);
	ASSERT_TRUE(fWatcher.WaitForAttr("displayTime"));
	// Everything that one change brings has arrived once the monitor has
	// reported a later change.
	Write("sentinel", 1);
	ASSERT_TRUE(fWatcher.WaitForAttr("sentinel"));

	std::vector<BMessage> messages = About(fWatcher, "displayTime");
	// Creating an attribute with a value must give a single message, whichever program did it.
	ASSERT_EQ(messages.size(), 1u);
	const BMessage& message = messages[0];
	EXPECT_EQ(message.what, B_NODE_MONITOR);
	EXPECT_EQ(message.GetInt32("opcode", 0), B_ATTR_CHANGED);
	EXPECT_EQ(message.GetInt32("cause", 0), B_ATTR_CREATED);
	// The message carries the device as a signed 32-bit number. Going through uint32 avoids sign
	// extension: 0x80000001 would otherwise widen to 0xffffffff80000001 and no longer match.
	EXPECT_EQ(static_cast<dev_t>(static_cast<uint32>(message.GetInt32("device", 0))), fRef.device);
	int64 node = 0;
	ASSERT_EQ(message.FindInt64("node", &node), B_OK);
	EXPECT_EQ(static_cast<ino_t>(node), fRef.node);
	// One message for displayTime and one for the sentinel, so nothing without a name came along.
	EXPECT_EQ(fWatcher.Messages().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Programs, ChangeFromAnotherProcess,
                         testing::Values(OtherProcess{"addattr",
                                                      [](const std::string& path) {
	                                                      return std::vector<std::string>{
	                                                              Tool("addattr"), "-t", "int32",
	                                                              "displayTime",   "3",  path};
                                                      }},
                                         OtherProcess{"setfattr", [](const std::string& path) {
	                                                      // setfattr sets the extended attribute directly,
	                                                      // under its full name. The message must still say
	                                                      // "displayTime", without the "user." in front.
	                                                      return std::vector<std::string>{
	                                                              "setfattr",
	                                                              "-n",
	                                                              "user.displayTime",
	                                                              "-v",
	                                                              "0x6b6174014c4f4e4703000000",
	                                                              path};
                                                      }}));

TEST_F(NodeMonitorTest, ChangesAndRemovalsNameTheirCause)
{
	// Written before the watch starts, so that the next write changes an existing attribute and
	// its cause is B_ATTR_CHANGED, not B_ATTR_CREATED.
	Write("iconSize", 16);
	ASSERT_EQ(watch_node(&fRef, B_WATCH_ATTR, &fWatcher), B_OK);
	Write("iconSize", 32);
	ASSERT_TRUE(fWatcher.WaitFor([](const BMessage& m) {
		return Watcher::AttrOf(m) == "iconSize" && m.GetInt32("cause", 0) == B_ATTR_CHANGED;
	}));
	ASSERT_EQ(RunProgram({Tool("rmattr"), "iconSize", fPath}), 0);
	ASSERT_TRUE(fWatcher.WaitFor([](const BMessage& m) {
		return Watcher::AttrOf(m) == "iconSize" && m.GetInt32("cause", 0) == B_ATTR_REMOVED;
	}));
	// The change and the removal. The first write came before the watch and must not appear.
	EXPECT_EQ(About(fWatcher, "iconSize").size(), 2u);
}

TEST_F(NodeMonitorTest, RewritingTheSameValueStillBringsAMessage)
{
	Write("displayTime", 10);
	ASSERT_EQ(watch_node(&fRef, B_WATCH_ATTR, &fWatcher), B_OK);
	// The value is 10 before and after. The message expected here has the opcode but no "attr", so
	// a receiver must be ready for a change that names no attribute.
	Write("displayTime", 10);
	ASSERT_TRUE(fWatcher.WaitFor([](const BMessage& m) {
		return m.GetInt32("opcode", 0) == B_ATTR_CHANGED && !m.HasString("attr");
	}));
}

TEST_F(NodeMonitorTest, StoppingEndsTheMessages)
{
	ASSERT_EQ(watch_node(&fRef, B_WATCH_ATTR, &fWatcher), B_OK);
	ASSERT_EQ(watch_node(&fRef, B_WATCH_ATTR, &fOther), B_OK);
	Write("first", 1);
	ASSERT_TRUE(fWatcher.WaitForAttr("first"));

	// Ends the watch on this node for this one handler. The other watcher stays, and shows below
	// that the monitor did handle "second".
	ASSERT_EQ(watch_node(&fRef, B_STOP_WATCHING, &fWatcher), B_OK);
	Write("second", 2);
	// The monitor handles events in order: once the other watcher has the
	// later change, a message of the earlier one would have been sent.
	Write("third", 3);
	ASSERT_TRUE(fOther.WaitForAttr("third"));
	EXPECT_TRUE(About(fWatcher, "second").empty());
	EXPECT_TRUE(About(fWatcher, "third").empty());
	EXPECT_EQ(About(fOther, "second").size(), 1u);

	// stop_watching takes no node: it ends whatever the handler was watching.
	ASSERT_EQ(stop_watching(&fOther), B_OK);
	EXPECT_EQ(watch_node(&fRef, B_STOP_WATCHING, &fOther), B_BAD_VALUE); // not watching any more
	ASSERT_EQ(watch_node(&fRef, B_WATCH_ATTR, &fWatcher), B_OK);
	Write("fourth", 4);
	ASSERT_TRUE(fWatcher.WaitForAttr("fourth"));
	EXPECT_TRUE(About(fOther, "fourth").empty());
}

// 1,000 changes in a burst over 20 attributes: the monitor may merge
// changes it had no time to look at, but the last value of every
// attribute is always reported, which is what a reloading reader needs.
TEST_F(NodeMonitorTest, ABurstNeverLosesTheLastState)
{
	// Set before the watch, so that the first message already finds the path to read from.
	fWatcher.ReadValuesOf(fPath);
	ASSERT_EQ(watch_node(&fRef, B_WATCH_ATTR, &fWatcher), B_OK);
	constexpr int kChanges = 1000, kAttrs = 20;
	std::thread writer([&] {
		BNode node(fPath.c_str());
		for (int i = 0; i < kChanges; i++) {
			int32 value = i;
			std::string name = "a" + std::to_string(i % kAttrs);
			node.WriteAttr(name.c_str(), B_INT32_TYPE, 0, &value, sizeof(value));
		}
	});
	// Joining first makes the sentinel later than every change of the burst.
	writer.join();
	Write("sentinel", 1);
	ASSERT_TRUE(fWatcher.WaitForAttr("sentinel"));

	std::map<std::string, int32> seen = fWatcher.Seen();
	for (int a = 0; a < kAttrs; a++) {
		std::string name = "a" + std::to_string(a);
		// Attribute a is last written when i is 980 + a, so "a3" must end at 983. The watcher
		// reads the value on each message, so a missing last message would leave an older number
		// here.
		EXPECT_EQ(seen[name], kChanges - kAttrs + a) << name;
	}
	// Each message that names an attribute stands for at least one write.
	size_t named = 0;
	for (const BMessage& message : fWatcher.Messages())
		named += message.HasString("attr");
	// At most one message for each of the 1,000 writes and the sentinel, and at least one for each
	// of the 20 attributes and the sentinel.
	EXPECT_LE(named, size_t(kChanges + 1));
	EXPECT_GE(named, size_t(kAttrs + 1));
}

// 1,000 attributes created in a burst: every one is named in a message of
// its own. ext4 keeps a file's attributes in one block, so this runs on
// tmpfs, where there is room for them.
TEST_F(NodeMonitorTest, ABurstOfNewAttributesBringsOneMessageEach)
{
	// The process id keeps runs at the same time from sharing a file.
	std::string path = "/dev/shm/kit-monitor-" + std::to_string(getpid());
	BFile file(path.c_str(), B_READ_WRITE | B_CREATE_FILE);
	// Tries out a user attribute first. Where the directory or the support for such attributes is
	// absent, the test is skipped instead of failing.
	if (file.InitCheck() != B_OK || setxattr(path.c_str(), "user.probe", "", 0, 0) != 0) {
		unlink(path.c_str());
		GTEST_SKIP() << "no tmpfs with user extended attributes at /dev/shm";
	}
	// Removed before the watch starts, or the probe could turn up among the counted names.
	removexattr(path.c_str(), "user.probe");
	node_ref ref;
	ASSERT_EQ(file.GetNodeRef(&ref), B_OK);
	ASSERT_EQ(watch_node(&ref, B_WATCH_ATTR, &fWatcher), B_OK);
	constexpr int kChanges = 1000;
	std::thread writer([&] {
		BNode node(path.c_str());
		for (int i = 0; i < kChanges; i++) {
			int32 value = i;
			node.WriteAttr(("n" + std::to_string(i)).c_str(), B_INT32_TYPE, 0, &value, 4);
		}
		// Any four bytes will do, as just the name of the sentinel matters. It is written last by
		// the same thread, so it follows all the others.
		node.WriteAttr("sentinel", B_INT32_TYPE, 0, "1234", 4);
	});
	writer.join();
	// The result is kept so that the file is removed before a failed ASSERT can leave the test.
	bool arrived = fWatcher.WaitForAttr("sentinel");
	unlink(path.c_str());
	ASSERT_TRUE(arrived);
	std::map<std::string, int> count;
	for (const BMessage& message : fWatcher.Messages()) {
		// A message without "attr" may follow events whose changes were
		// reported already; it names nothing.
		if (message.HasString("attr"))
			count[Watcher::AttrOf(message)]++;
	}
	// The names n0 to n999 and the sentinel make 1,001. Together with the loop below this excludes
	// both a lost and a repeated name.
	EXPECT_EQ(count.size(), size_t(kChanges + 1));
	for (int i = 0; i < kChanges; i++)
		EXPECT_EQ(count["n" + std::to_string(i)], 1) << i;
}

TEST_F(NodeMonitorTest, StatAndNameChanges)
{
	ASSERT_EQ(watch_node(&fRef, B_WATCH_STAT | B_WATCH_NAME, &fWatcher), B_OK);
	ASSERT_EQ(chmod(fPath.c_str(), 0640), 0);
	ASSERT_TRUE(fWatcher.WaitFor(
	        [](const BMessage& m) { return m.GetInt32("opcode", 0) == B_STAT_CHANGED; }));

	std::string moved = fDirectory + "/moved";
	ASSERT_EQ(rename(fPath.c_str(), moved.c_str()), 0);
	ASSERT_TRUE(fWatcher.WaitFor(
	        [](const BMessage& m) { return m.GetInt32("opcode", 0) == B_ENTRY_MOVED; }));
	for (const BMessage& m : fWatcher.Messages()) {
		if (m.GetInt32("opcode", 0) == B_ENTRY_MOVED) {
			EXPECT_STREQ(m.GetString("name", ""), "moved");
		}
	}
	// The watch follows the node, not the name.
	ASSERT_EQ(unlink(moved.c_str()), 0);
	ASSERT_TRUE(fWatcher.WaitFor(
	        [](const BMessage& m) { return m.GetInt32("opcode", 0) == B_ENTRY_REMOVED; }));
	for (const BMessage& m : fWatcher.Messages())
		EXPECT_NE(m.GetInt32("opcode", 0), B_ATTR_CHANGED); // attributes were not asked for
}

TEST_F(NodeMonitorTest, DirectoryEntriesComeAndGo)
{
	BNode directory(fDirectory.c_str());
	node_ref dirRef;
	ASSERT_EQ(directory.GetNodeRef(&dirRef), B_OK);
	ASSERT_EQ(watch_node(&dirRef, B_WATCH_DIRECTORY | B_WATCH_ATTR, &fWatcher), B_OK);
	// The inner function holds its own copy of the opcode, since the parameter is gone by the time
	// WaitFor calls it.
	auto opcodeIs = [](int32 opcode) {
		return [opcode](const BMessage& m) { return m.GetInt32("opcode", 0) == opcode; };
	};
	// Returns a copy, as the list it searches ends with the loop. An empty message stands for none
	// found.
	auto first = [&](int32 opcode) {
		for (const BMessage& m : fWatcher.Messages()) {
			if (m.GetInt32("opcode", 0) == opcode)
				return m;
		}
		return BMessage();
	};

	std::string mail = fDirectory + "/new-mail";
	BFile created(mail.c_str(), B_READ_WRITE | B_CREATE_FILE);
	ASSERT_TRUE(fWatcher.WaitFor(opcodeIs(B_ENTRY_CREATED)));
	BMessage message = first(B_ENTRY_CREATED);
	EXPECT_STREQ(message.GetString("name", ""), "new-mail");
	int64 directoryNode = 0, node = 0;
	ASSERT_EQ(message.FindInt64("directory", &directoryNode), B_OK);
	EXPECT_EQ(static_cast<ino_t>(directoryNode), dirRef.node);
	ASSERT_EQ(message.FindInt64("node", &node), B_OK);
	struct stat st;
	ASSERT_EQ(stat(mail.c_str(), &st), 0);
	EXPECT_EQ(static_cast<ino_t>(node), st.st_ino);

	// The new entry can be watched from the message alone.
	node_ref entry(static_cast<dev_t>(static_cast<uint32>(message.GetInt32("device", 0))), node);
	ASSERT_EQ(watch_node(&entry, B_WATCH_ATTR, &fOther), B_OK);
	// The 3 bytes are "me" and its terminating null.
	ASSERT_EQ(created.WriteAttr("MAIL:from", B_STRING_TYPE, 0, "me", 3), 3);
	ASSERT_TRUE(fOther.WaitForAttr("MAIL:from"));
	// A child's attribute is not the directory's.
	ASSERT_EQ(directory.WriteAttr("dirSentinel", B_INT32_TYPE, 0, "1234", 4), 4);
	ASSERT_TRUE(fWatcher.WaitForAttr("dirSentinel"));
	int attrMessages = 0;
	for (const BMessage& m : fWatcher.Messages())
		attrMessages += m.GetInt32("opcode", 0) == B_ATTR_CHANGED;
	// Only dirSentinel may count. The child's attribute was written earlier, so a message about it
	// would have reached this watcher by now.
	EXPECT_EQ(attrMessages, 1);

	// A rename within the watched directory comes as one moved message that carries both the old
	// and the new name.
	ASSERT_EQ(rename(mail.c_str(), (fDirectory + "/read-mail").c_str()), 0);
	ASSERT_TRUE(fWatcher.WaitFor(opcodeIs(B_ENTRY_MOVED)));
	message = first(B_ENTRY_MOVED);
	EXPECT_STREQ(message.GetString("from name", ""), "new-mail");
	EXPECT_STREQ(message.GetString("name", ""), "read-mail");

	ASSERT_EQ(unlink((fDirectory + "/read-mail").c_str()), 0);
	ASSERT_TRUE(fWatcher.WaitFor(opcodeIs(B_ENTRY_REMOVED)));
	EXPECT_STREQ(first(B_ENTRY_REMOVED).GetString("name", ""), "read-mail");
}

TEST_F(NodeMonitorTest, Errors)
{
	EXPECT_EQ(watch_node(nullptr, B_WATCH_ATTR, &fWatcher), B_BAD_VALUE);
	EXPECT_EQ(watch_node(&fRef, 0x100, &fWatcher), B_BAD_VALUE);
	EXPECT_EQ(watch_node(&fRef, B_WATCH_ATTR, BMessenger()), B_BAD_VALUE);
	// An inode number far from the file's own, taken to be unused on this device.
	node_ref unknown(fRef.device, fRef.node + 1000000);
	EXPECT_EQ(watch_node(&unknown, B_WATCH_ATTR, &fWatcher), B_ENTRY_NOT_FOUND);
	Watcher loose;
	EXPECT_NE(watch_node(&fRef, B_WATCH_ATTR, &loose), B_OK); // in no looper

	// A node that is gone, or that another file replaced at its path, is
	// not watched.
	std::string path = fDirectory + "/replaced";
	node_ref old;
	{
		// The block closes the file, so that the unlink below removes the node itself and not only
		// its name.
		BFile file(path.c_str(), B_READ_WRITE | B_CREATE_FILE);
		ASSERT_EQ(file.GetNodeRef(&old), B_OK);
	}
	ASSERT_EQ(unlink(path.c_str()), 0);
	EXPECT_EQ(watch_node(&old, B_WATCH_ATTR, &fWatcher), B_ENTRY_NOT_FOUND);
	BFile other(path.c_str(), B_READ_WRITE | B_CREATE_FILE);
	struct stat st;
	ASSERT_EQ(stat(path.c_str(), &st), 0);
	// The file system may give the freed inode number to the new file. The old ref would then name
	// that file correctly, so the check applies only when the numbers differ.
	if (st.st_ino != old.node) {
		EXPECT_EQ(watch_node(&old, B_WATCH_ATTR, &fWatcher), B_ENTRY_NOT_FOUND);
	}
}

TEST_F(NodeMonitorTest, AGoneTargetIsDroppedAndTheMonitorGoesOn)
{
	BLooper* looper = new BLooper("short-lived");
	Watcher* watcher = new Watcher("short");
	looper->AddHandler(watcher);
	looper->Run();
	ASSERT_EQ(watch_node(&fRef, B_WATCH_ATTR, watcher), B_OK);
	// The looper and its handler go away without stop_watching, so the monitor still has a watch
	// whose target is gone.
	looper->Lock();
	looper->RemoveHandler(watcher);
	looper->Quit();
	delete watcher;

	ASSERT_EQ(watch_node(&fRef, B_WATCH_ATTR, &fWatcher), B_OK);
	// This change concerns both watches. The message to fWatcher shows that the dead target did
	// not keep the monitor from serving the live one.
	Write("after", 1);
	ASSERT_TRUE(fWatcher.WaitForAttr("after"));
}

} // namespace
