// Starting applications: exclusive launch with the command line handed over
// (also when several start at once), and the roster launching by signature
// and by document, kit applications and ordinary programs alike.
#include <gtest/gtest.h>

#include <Looper.h>
#include <Message.h>
#include <Messenger.h>
#include <Roster.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TestEnvironment.h"
#include "roster/LaunchWait.h"
#include "roster/PendingLaunches.h"
#include "transport/RuntimeDirectory.h"

using kit::test::ChildProcess;
using kit::test::TestProgram;

namespace {

const char kExclusive[] = "application/x-vnd.kit-test-exclusive";

// Reads the values by rising index until the first failure; a name that is absent gives an empty
// vector.
std::vector<std::string> Strings(const BMessage& message, const char* name)
{
	std::vector<std::string> strings;
	const char* value;
	for (int32 i = 0; message.FindString(name, i, &value) == B_OK; i++)
		strings.emplace_back(value);
	return strings;
}

// The command lines the running exclusive application has received, once
// it has `count` of them.
std::vector<BMessage> CommandLines(int32 count)
{
	BMessage request('wait');
	request.AddInt32("count", count);
	BMessage reply;
	// The application keeps the request and replies only when its count of command lines reaches
	// `count`, so this call blocks until then. The reply carries all lines recorded so far, which
	// may be more than `count`.
	EXPECT_EQ(BMessenger(kExclusive).SendMessage(&request, &reply), B_OK);
	std::vector<BMessage> lines;
	BMessage line;
	for (int32 i = 0; reply.FindMessage("argvMessage", i, &line) == B_OK; i++)
		lines.push_back(line);
	return lines;
}

int32 CountRunning(const char* signature)
{
	BList teams;
	be_roster->GetAppList(signature, &teams);
	return teams.CountItems();
}

// A directory that exists already is no error, so calls with the same name share one directory.
std::string MakeDirectory(const std::string& name)
{
	std::string path = kit::test::PrivateRoot() + "/" + name;
	std::filesystem::create_directories(path);
	return path;
}

TEST(ExclusiveLaunch, ASecondStartHandsItsCommandLineOverAndExits)
{
	ChildProcess first;
	ASSERT_TRUE(first.Start({TestProgram("kit_transport_exclusive")}));
	ASSERT_TRUE(first.WaitForLine("ready"));

	// The second start runs in a directory of its own, so the recorded "cwd" can only have come
	// from that process and not from the first one.
	std::string documents = MakeDirectory("documents");
	ChildProcess second;
	ASSERT_TRUE(second.Start({TestProgram("kit_transport_exclusive"), "hello", "notes.txt"},
	                         documents));
	EXPECT_EQ(second.WaitExit(), 0);
	// Without arguments a second start hands nothing over.
	ChildProcess third;
	ASSERT_TRUE(third.Start({TestProgram("kit_transport_exclusive")}));
	EXPECT_EQ(third.WaitExit(), 0);

	// Asked for after both later starts have ended. The first instance had no arguments either, so
	// the single line expected is that of the second start.
	std::vector<BMessage> lines = CommandLines(1);
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_EQ(Strings(lines[0], "argv"),
	          (std::vector<std::string>{TestProgram("kit_transport_exclusive"), "hello",
	                                    "notes.txt"}));
	// So that "notes.txt" can be found where the user meant it.
	EXPECT_EQ(Strings(lines[0], "cwd"), std::vector<std::string>{documents});
	EXPECT_EQ(CountRunning(kExclusive), 1);
	// The process that answers for the signature is still the first one, not a replacement.
	EXPECT_EQ(BMessenger(kExclusive).Team(), first.Pid());
}

// Runtime directories an application must refuse to serve in.
struct RefusedDirectory {
	// Also the suffix of the test's name, so it must be unique and made of characters that
	// googletest accepts there.
	const char* name;
	const char* why; // what the message says
	// Giving a directory to another user takes root; without it the case is skipped.
	bool needsRoot;
	// Puts the bad thing at `path`.
	void (*plant)(const std::string& path);
};

// googletest finds this overload by the type of its argument and prints the name instead of the
// raw bytes of the struct.
void PrintTo(const RefusedDirectory& refused, std::ostream* out)
{
	*out << refused.name;
}

class RefusedRuntimeDirectory : public testing::TestWithParam<RefusedDirectory> {};

TEST_P(RefusedRuntimeDirectory, TheApplicationSaysWhyAndExitsWithAnError)
{
	const RefusedDirectory& refused = GetParam();
	if (refused.needsRoot && geteuid() != 0)
		GTEST_SKIP() << "needs root to make a directory of another user";
	std::string runtime = MakeDirectory("refused-runtime");
	// Only the parent is made here. `kit` itself must not exist yet, or symlink and mkdir in the
	// planting functions would fail.
	std::string kit = runtime + "/kit";
	refused.plant(kit);
	const char* saved = getenv("XDG_RUNTIME_DIR");
	std::string previous = saved ? saved : "";
	// The child copies the environment when it is spawned, so the variable has to be changed only
	// around Start. It is put back before the assertion, which may leave the test early.
	setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
	ChildProcess start;
	bool started = start.Start({TestProgram("kit_transport_exclusive")});
	setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
	ASSERT_TRUE(started);
	// Exactly 1 means the application gave up by itself; a crash would give 128 or more, and one
	// that went on to serve would give -1 after the time limit.
	EXPECT_EQ(start.WaitExit(), 1);
	std::string error = start.ErrorText();
	EXPECT_NE(error.find(kit), std::string::npos) << error;
	EXPECT_NE(error.find(refused.why), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
        Directories, RefusedRuntimeDirectory,
        testing::Values(
                RefusedDirectory{"ASymbolicLink", "symbolic link", false,
                                 [](const std::string& path) {
	                                 // The target is a real directory, so the link itself is the
	                                 // only thing to object to.
	                                 std::string target = MakeDirectory("link-target");
	                                 ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
                                 }},
                RefusedDirectory{"APlainFile", "not a directory", false,
                                 [](const std::string& path) { std::ofstream(path) << "x"; }},
                RefusedDirectory{"AnotherUsers", "belongs to user 65534", true,
                                 [](const std::string& path) {
	                                 // Mode 0700 leaves the owner as the only thing wrong. The
	                                 // number given to chown is the one the expected text names.
	                                 ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
	                                 ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
                                 }}),
        [](const testing::TestParamInfo<RefusedDirectory>& info) { return info.param.name; });

TEST(ExclusiveLaunch, TheFirstStartGetsItsOwnCommandLine)
{
	// With no instance running there is nobody to hand the line to; the application must deliver
	// its own arguments and directory to itself.
	std::string here = MakeDirectory("here");
	ChildProcess first;
	ASSERT_TRUE(first.Start({TestProgram("kit_transport_exclusive"), "--flag", "a"}, here));
	ASSERT_TRUE(first.WaitForLine("ready"));
	std::vector<BMessage> lines = CommandLines(1);
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_EQ(Strings(lines[0], "argv"),
	          (std::vector<std::string>{TestProgram("kit_transport_exclusive"), "--flag", "a"}));
	EXPECT_EQ(Strings(lines[0], "cwd"), std::vector<std::string>{here});
}

TEST(ExclusiveLaunch, SimultaneousStartsGiveExactlyOneInstance)
{
	constexpr int kStarts = 6;
	ChildProcess starts[kStarts];
	// Each start gets an argument of its own, "n0" to "n5", so that the command lines can be told
	// apart at the end.
	for (int i = 0; i < kStarts; i++)
		ASSERT_TRUE(
		        starts[i].Start({TestProgram("kit_transport_exclusive"), "n" + std::to_string(i)}));

	// All but one end, each with status 0.
	std::vector<pollfd> fds;
	// A pidfd becomes readable when its process ends, so one poll can watch all the starts at
	// once. The index in `fds` is the same as in `starts`.
	for (ChildProcess& start : starts)
		fds.push_back({start.PidFd(), POLLIN, 0});
	// Holds indexes into `starts`. With six starts the loop goes on until five are in it.
	std::set<int> ended;
	while (ended.size() < kStarts - 1) {
		// The 20 seconds apply to each round, not to the whole loop.
		ASSERT_GT(poll(fds.data(), fds.size(), 20000), 0) << "starts did not end";
		for (int i = 0; i < kStarts; i++) {
			if ((fds[i].revents & POLLIN) && !ended.count(i)) {
				EXPECT_EQ(starts[i].WaitExit(), 0);
				ended.insert(i);
				// poll skips a negative descriptor. Left in place, the pidfd of an ended process
				// would stay readable and every later poll would return at once.
				fds[i].fd = -1;
			}
		}
	}
	int survivor = -1;
	for (int i = 0; i < kStarts; i++) {
		if (!ended.count(i))
			survivor = i;
	}
	// The others may end before the survivor is ready, so its line is awaited before it is asked
	// anything.
	ASSERT_TRUE(starts[survivor].WaitForLine("ready"));
	EXPECT_EQ(BMessenger(kExclusive).Team(), starts[survivor].Pid());
	EXPECT_EQ(CountRunning(kExclusive), 1);

	std::set<std::string> arguments;
	// Waits for all six lines: five handed over and the survivor's own. Element 0 of "argv" is the
	// program and element 1 the "nN" argument. The set merges equal ones, so a line delivered
	// twice in place of another would leave fewer than six.
	for (const BMessage& line : CommandLines(kStarts))
		arguments.insert(Strings(line, "argv").at(1));
	EXPECT_EQ(arguments.size(), static_cast<size_t>(kStarts));
}

// Launching through the roster, with desktop entries of the test's own.
class RosterLaunch : public testing::Test {
protected:
	// Launched programs are not held by a ChildProcess, so nothing else ends them. One left
	// running would answer for the same signature in a later test.
	void TearDown() override
	{
		for (team_id team : fStarted)
			kill(team, SIGKILL);
	}

	// `body` supplies the keys after Type. Installing the same id again replaces the entry.
	void Install(const std::string& id, const std::string& body)
	{
		std::string path = std::string(getenv("XDG_DATA_HOME")) + "/applications/" + id;
		std::filesystem::create_directories(std::filesystem::path(path).parent_path());
		std::ofstream(path) << "[Desktop Entry]\nType=Application\n" << body;
	}

	// Gives the roster both ways to the program: the signature key for launches by signature, and
	// %F with a MIME type for documents.
	void InstallTestApplication()
	{
		Install("kit-test-exclusive.desktop",
		        "Name=Exclusive\nExec=" + TestProgram("kit_transport_exclusive") +
		                " %F\nMimeType=text/x-kit-test;\nX-Kit-Signature=" + kExclusive + "\n");
	}

	// Rewrites the whole file, so only the latest default is in force.
	void MakeDefault(const std::string& type, const std::string& id)
	{
		std::ofstream(std::string(getenv("XDG_CONFIG_HOME")) + "/mimeapps.list")
		        << "[Default Applications]\n"
		        << type << "=" << id << "\n";
	}

	// Writes the file and returns its reference split into directory and leaf name, the form in
	// which the tests compare it.
	entry_ref Document(const std::string& name, const std::string& text)
	{
		std::string directory = MakeDirectory("documents");
		std::ofstream(directory + "/" + name) << text;
		return entry_ref(directory.c_str(), name.c_str());
	}

	// What the launched exclusive application recorded, once it has `count`
	// messages.
	BMessage Recorded(int32 count)
	{
		// Blocks like CommandLines, but counts the messages the application logged rather than its
		// command lines. The reply holds "what", "refs" and "text", each in order of arrival.
		BMessage request('rcvd');
		request.AddInt32("count", count);
		BMessage reply;
		EXPECT_EQ(BMessenger(kExclusive).SendMessage(&request, &reply), B_OK);
		return reply;
	}

	// Launch returns once the program is started; this waits until it
	// serves its socket.
	static bool WaitUntilServing(team_id team)
	{
		std::string directory;
		kit::transport::RuntimeDirectory(&directory);
		return kit::roster::WaitForRegistration(directory, team, -1, 20'000'000) ==
		       kit::roster::LaunchOutcome::kRegistered;
	}

	static bool WaitForEnd(team_id team)
	{
		int fd = static_cast<int>(syscall(SYS_pidfd_open, team, 0));
		if (fd < 0)
			return true; // ended and reaped already
		pollfd entry = {fd, POLLIN, 0};
		// Readable means ended; 0 from poll means the time ran out. The exit status is not looked
		// at, so callers check what the program left behind.
		bool ended = poll(&entry, 1, 20000) == 1;
		close(fd);
		return ended;
	}

	// Teams for TearDown to kill. Tests add a program here only if it keeps running; one that ends
	// by itself is awaited with WaitForEnd, as its process id could be reused.
	std::vector<team_id> fStarted;
};

TEST_F(RosterLaunch, BySignatureStartsTheApplicationAndHandsItTheMessages)
{
	InstallTestApplication();
	EXPECT_FALSE(be_roster->IsRunning(kExclusive));
	entry_ref app;
	ASSERT_EQ(be_roster->FindApp(kExclusive, &app), B_OK);
	// The result is the program that Exec names, not the desktop entry.
	EXPECT_EQ(app, entry_ref((kit::test::BinaryDir() + "/tests/e2e/transport").c_str(),
	                         "kit_transport_exclusive"));

	BMessage first('note');
	first.AddString("text", "one");
	BMessage second('note');
	second.AddString("text", "two");
	// The list holds pointers to messages on the stack, so they must outlive the Launch call.
	// Their order in the list is the order of delivery checked below.
	BList messages;
	messages.AddItem(&first);
	messages.AddItem(&second);
	team_id team = -1;
	ASSERT_EQ(be_roster->Launch(kExclusive, &messages, &team), B_OK);
	// Noted at once, so that the program is killed even if a later assertion ends the test.
	fStarted.push_back(team);
	EXPECT_GT(team, 0);

	// Starting or running already: no second start, the messages go to it
	// after the first ones.
	BMessage third('note');
	third.AddString("text", "three");
	team_id again = -1;
	// B_ALREADY_RUNNING does not mean failure here: the team is filled in and the message is
	// delivered.
	EXPECT_EQ(be_roster->Launch(kExclusive, &third, &again), B_ALREADY_RUNNING);
	EXPECT_EQ(again, team);
	// Needed before IsRunning and TeamFor, since the earlier Launch calls may return while the
	// program is still coming up.
	ASSERT_TRUE(WaitUntilServing(team));
	EXPECT_TRUE(be_roster->IsRunning(kExclusive));
	EXPECT_EQ(be_roster->TeamFor(kExclusive), team);
	BMessage fourth('note');
	fourth.AddString("text", "four");
	EXPECT_EQ(be_roster->Launch(kExclusive, &fourth, &again), B_ALREADY_RUNNING);
	EXPECT_EQ(again, team);
	// The application has no case for 'note', so it logs each one with its "text". Waiting for
	// four covers both the queued messages and the one sent directly.
	BMessage recorded = Recorded(4);
	EXPECT_EQ(Strings(recorded, "text"),
	          (std::vector<std::string>{"one", "two", "three", "four"}));
	EXPECT_EQ(CountRunning(kExclusive), 1);

	app_info info;
	ASSERT_EQ(be_roster->GetRunningAppInfo(team, &info), B_OK);
	EXPECT_STREQ(info.signature, kExclusive);
	// These are the flags the exclusive build of the test application declares with
	// KIT_APPLICATION_FLAGS.
	EXPECT_EQ(info.flags, uint32(B_EXCLUSIVE_LAUNCH | B_BACKGROUND_APP));
	EXPECT_EQ(info.ref, app);
}

TEST_F(RosterLaunch, AnApplicationThatIsNotInstalledIsNotFound)
{
	entry_ref app;
	EXPECT_EQ(be_roster->FindApp("application/x-vnd.kit-test-absent", &app),
	          B_LAUNCH_FAILED_APP_NOT_FOUND);
	EXPECT_EQ(be_roster->Launch("application/x-vnd.kit-test-absent"),
	          B_LAUNCH_FAILED_APP_NOT_FOUND);
}

TEST_F(RosterLaunch, ADocumentOpensInItsDefaultKitApplication)
{
	InstallTestApplication();
	// The entry itself lists only text/x-kit-test, so for a plain text file it is this default
	// that selects the application.
	MakeDefault("text/plain", "kit-test-exclusive.desktop");
	entry_ref document = Document("notes.txt", "some notes\n");
	entry_ref app;
	ASSERT_EQ(be_roster->FindApp(&document, &app), B_OK);
	EXPECT_EQ(app.name, "kit_transport_exclusive");

	team_id team = -1;
	// The cast picks the overload that takes a single message; here there is none to send besides
	// the document.
	ASSERT_EQ(be_roster->Launch(&document, static_cast<const BMessage*>(nullptr), &team), B_OK);
	fStarted.push_back(team);
	ASSERT_TRUE(WaitUntilServing(team));
	BMessage recorded = Recorded(1);
	// The document arrives as a B_REFS_RECEIVED message, whose code the application logs first and
	// whose reference it logs under "refs".
	EXPECT_EQ(recorded.GetInt32("what", 0), int32(B_REFS_RECEIVED));
	entry_ref received;
	ASSERT_EQ(recorded.FindRef("refs", &received), B_OK);
	EXPECT_EQ(received, document);
}

TEST_F(RosterLaunch, AnOrdinaryProgramGetsTheDocumentOnItsCommandLine)
{
	std::string copy = kit::test::PrivateRoot() + "/copy.txt";
	// Only %f is a placeholder; the target is fixed in the entry. The copy has the right text only
	// if %f became the document's path.
	Install("copier.desktop", "Name=Copier\nExec=/bin/cp %f " + copy + "\nMimeType=text/plain;\n");
	MakeDefault("text/plain", "copier.desktop");
	entry_ref document = Document("notes.txt", "copied text\n");

	team_id team = -1;
	ASSERT_EQ(be_roster->Launch(&document, static_cast<const BMessage*>(nullptr), &team), B_OK);
	// Launch does not wait for the program, so the copy may be incomplete until the process has
	// ended.
	ASSERT_TRUE(WaitForEnd(team));
	std::ifstream copied(copy);
	std::string text((std::istreambuf_iterator<char>(copied)), std::istreambuf_iterator<char>());
	EXPECT_EQ(text, "copied text\n");

	// A message other than refs and argv cannot reach it: it is started all
	// the same, and the caller is told.
	std::filesystem::remove(copy);
	BMessage note('note');
	ASSERT_EQ(be_roster->Launch(&document, &note, &team), B_LAUNCH_FAILED_NO_MESSAGES);
	ASSERT_TRUE(WaitForEnd(team));
	// The first copy was removed above, so this file proves that the program ran again despite the
	// error code.
	EXPECT_TRUE(std::filesystem::exists(copy));
}

TEST_F(RosterLaunch, AProgramLaunchedByFileGetsItsArguments)
{
	// No desktop entry is installed here; the reference names the program itself.
	entry_ref program("/bin", "cp");
	entry_ref app;
	ASSERT_EQ(be_roster->FindApp(&program, &app), B_OK);
	EXPECT_EQ(app, program); // a program is its own application

	entry_ref source = Document("source.txt", "by argv\n");
	std::string target = kit::test::PrivateRoot() + "/target.txt";
	std::string sourcePath = source.directory + "/" + source.name;
	// Only the arguments proper, without the program's name, so the count passed to Launch is 2.
	const char* args[] = {sourcePath.c_str(), target.c_str()};
	team_id team = -1;
	ASSERT_EQ(be_roster->Launch(&program, 2, args, &team), B_OK);
	ASSERT_TRUE(WaitForEnd(team));
	EXPECT_TRUE(std::filesystem::exists(target));
}

// A looper standing in for the notification window: a click launches, and
// it answers 'ping' while the launched application is still coming up.
class Clicker : public BLooper {
public:
	Clicker() : BLooper("clicker") {}
	void MessageReceived(BMessage* message) override
	{
		if (message->what == 'clik') {
			BMessage note('note');
			note.AddString("text", "one");
			BList messages;
			messages.AddItem(&note);
			// Runs in the looper's own thread, which also answers 'ping'. Both fields are touched
			// only there and need no lock.
			fResult = be_roster->Launch(kExclusive, &messages, &fTeam);
			return;
		}
		if (message->what == 'ping') {
			BMessage reply(B_REPLY);
			reply.AddInt32("result", fResult);
			reply.AddInt32("team", fTeam);
			message->SendReply(&reply);
			return;
		}
		BLooper::MessageReceived(message);
	}

private:
	// Starts as an error, so a 'ping' answered without a launch cannot pass for a success.
	status_t fResult = B_ERROR;
	team_id fTeam = -1;
};

TEST_F(RosterLaunch, TheCallerGoesOnWhileTheApplicationComesUp)
{
	// The application waits for the FIFO before it serves, and the test
	// opens it only after the clicking looper has answered: a Launch that
	// waited for the application would never let the looper answer.
	std::string hold = MakeDirectory("hold") + "/start";
	ASSERT_EQ(mkfifo(hold.c_str(), 0600), 0);
	// env sets the variable for this program alone and then becomes it by exec, keeping the
	// process id. The team that Launch reports is therefore the one that serves later.
	Install("kit-test-exclusive.desktop",
	        "Name=Slow\nExec=/usr/bin/env KIT_TEST_HOLD_START=" + hold + " " +
	                TestProgram("kit_transport_exclusive") + "\nX-Kit-Signature=" + kExclusive +
	                "\n");
	Clicker* clicker = new Clicker;
	clicker->Run();
	BMessenger window(clicker);
	ASSERT_EQ(window.SendMessage('clik'), B_OK);
	BMessage reply;
	// A looper handles its messages one after another, so the reply to 'ping' comes only after the
	// handler of 'clik', and with it Launch, has returned.
	ASSERT_EQ(window.SendMessage('ping', &reply), B_OK);
	EXPECT_EQ(reply.GetInt32("result", B_ERROR), B_OK);
	team_id team = reply.GetInt32("team", -1);
	ASSERT_GT(team, 0);
	fStarted.push_back(team);
	// The application is still blocked in main, before its TestApp object exists.
	EXPECT_FALSE(be_roster->IsRunning(kExclusive));

	// A second launch meanwhile joins the queue instead of starting again.
	BMessage second('note');
	second.AddString("text", "two");
	team_id again = -1;
	EXPECT_EQ(be_roster->Launch(kExclusive, &second, &again), B_ALREADY_RUNNING);
	EXPECT_EQ(again, team);

	// The application reads the FIFO until its end. Opening it for writing meets that reader, and
	// closing it again gives the end of file that lets the application go on.
	close(open(hold.c_str(), O_WRONLY | O_CLOEXEC));
	ASSERT_TRUE(WaitUntilServing(team));
	// The message from the looper was queued first and the one sent while the application was held
	// came second.
	EXPECT_EQ(Strings(Recorded(2), "text"), (std::vector<std::string>{"one", "two"}));
	EXPECT_EQ(CountRunning(kExclusive), 1);
	// Quit must be called with the looper locked, and it deletes the looper; hence the plain new
	// and no delete.
	clicker->Lock();
	clicker->Quit();
}

TEST_F(RosterLaunch, MessagesForAnApplicationThatNeverServesAreDroppedWithALogLine)
{
	const char kNever[] = "application/x-vnd.kit-test-never";
	// /bin/true ends at once without opening a socket, so its message can never be delivered.
	Install("kit-test-never.desktop", std::string("Name=Never\nExec=/bin/true\nX-Kit-Signature=") +
	                                          kNever + "\n");
	std::string log = kit::test::PrivateRoot() + "/stderr.txt";
	// The line is logged by the kit inside this process, so the test's own standard error is sent
	// to a file and the old descriptor kept for the way back.
	int saved = dup(STDERR_FILENO);
	int file = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
	dup2(file, STDERR_FILENO);
	BMessage note('note');
	team_id team = -1;
	status_t result = be_roster->Launch(kNever, &note, &team);
	// The message is dropped only after Launch has returned. Without this wait standard error
	// could be restored too early and the line would miss the file.
	kit::roster::PendingLaunches::Shared().WaitForAll();
	dup2(saved, STDERR_FILENO);
	close(saved);
	close(file);
	// Starting the program succeeded; that it never serves is found out later and shows only in
	// the log.
	EXPECT_EQ(result, B_OK);
	std::ifstream written(log);
	std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
	EXPECT_NE(text.find("/bin/true did not come up to serve its socket: 1 message(s) for " +
	                    std::string(kNever) + " dropped"),
	          std::string::npos)
	        << text;
}

TEST_F(RosterLaunch, ADesktopApplicationIsNamedByItsDesktopFileId)
{
	// Has no signature key, so the id of the desktop file is all there is to name it by.
	Install("kit-test-copier.desktop", "Name=Copier\nExec=/bin/cp\n");
	InstallTestApplication();
	entry_ref app;
	ASSERT_EQ(be_roster->FindApp("application/x-vnd.desktop.kit-test-copier", &app), B_OK);
	EXPECT_EQ(app, entry_ref("/bin", "cp"));
	// The id is accepted with its ".desktop" ending as well, and also for an entry that has a
	// signature of its own.
	ASSERT_EQ(be_roster->FindApp("application/x-vnd.desktop.kit-test-exclusive.desktop", &app),
	          B_OK);
	EXPECT_EQ(app.name, "kit_transport_exclusive");
	EXPECT_EQ(be_roster->FindApp("application/x-vnd.desktop.kit-test-absent", &app),
	          B_LAUNCH_FAILED_APP_NOT_FOUND);

	// An ordinary program gets the arguments of B_ARGV_RECEIVED.
	entry_ref source = Document("source.txt", "by desktop id\n");
	std::string target = kit::test::PrivateRoot() + "/by-id.txt";
	BMessage argv(B_ARGV_RECEIVED);
	// Element 0 is the program's name and counts in argc, so 3 stands for the name, the source and
	// the target. It must not be passed on as an argument: cp would then see three paths and want
	// the last to be a directory.
	argv.AddString("argv", "/bin/cp");
	argv.AddString("argv", (source.directory + "/" + source.name).c_str());
	argv.AddString("argv", target.c_str());
	argv.AddInt32("argc", 3);
	team_id team = -1;
	ASSERT_EQ(be_roster->Launch("application/x-vnd.desktop.kit-test-copier", &argv, &team), B_OK);
	ASSERT_TRUE(WaitForEnd(team));
	EXPECT_TRUE(std::filesystem::exists(target));
}

TEST_F(RosterLaunch, ATerminalEntryRunsInTheUsersTerminal)
{
	// A stand-in terminal that writes down its command line, one word a line.
	std::string bin = MakeDirectory("terminal");
	std::string record = bin + "/command-line";
	std::string terminal = bin + "/stand-in-terminal";
	// The shell's printf repeats its format for each argument, giving one line per word. "$@"
	// leaves out the script's own name, so the record starts with the first argument.
	std::ofstream(terminal) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << record << "\n";
	chmod(terminal.c_str(), 0755);
	// Set in this process, which does the launching, and removed again only once the terminal has
	// ended.
	setenv("TERMINAL", terminal.c_str(), 1);
	Install("kit-test-editor.desktop", "Name=Editor\nExec=/bin/cat %f\nTerminal=true\n"
	                                   "MimeType=text/plain;\n");
	MakeDefault("text/plain", "kit-test-editor.desktop");
	entry_ref document = Document("notes.txt", "to edit\n");
	team_id team = -1;
	ASSERT_EQ(be_roster->Launch(&document, static_cast<const BMessage*>(nullptr), &team), B_OK);
	ASSERT_TRUE(WaitForEnd(team));
	unsetenv("TERMINAL");
	std::ifstream written(record);
	std::vector<std::string> words;
	for (std::string word; std::getline(written, word);)
		words.push_back(word);
	// The terminal gets "-e" and then the command, with %f already replaced by the document's path
	// as a single word.
	EXPECT_EQ(words, (std::vector<std::string>{"-e", "/bin/cat",
	                                           document.directory + "/" + document.name}));
}

} // namespace
