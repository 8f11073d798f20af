// A small kit application for the end-to-end tests of the transport and the
// roster, started as a real process. Built twice: kit_transport_app (may run
// many times) and kit_transport_exclusive (B_EXCLUSIVE_LAUNCH |
// B_BACKGROUND_APP). It prints "ready <pid>" when it runs, and answers:
//   'ping'  "team" = its process id
//   'echo'  the message itself, as the reply
//   'cnt+'  counts; 'cnt?' answers "count"
//   'fwrd'  passes the message on to a helper looper, which answers it
//           ("from" = "helper"): the reply of a forwarded message
//   'mute'  keeps the message and never answers
//   'hold'  blocks the looper until the FIFO named by "fifo" is opened for
//           writing and closed again (a looper that falls behind)
//   'wait'  answers once it has had "count" command lines (ArgvReceived):
//           one "argvMessage" per command line with its "argv" and "cwd"
//   'rcvd'  answers once it has recorded "count" other messages: "what"
//           (each message's code in order of arrival) and "refs"
//   'quit'  quits
// and the scripting property "Greeting" (get, set). With the environment
// variable KIT_TEST_HOLD_START naming a FIFO, it waits until that FIFO has
// been opened for writing and closed again before it starts serving (an
// application slow to come up).
#include <Application.h>
#include <Looper.h>
#include <Messenger.h>
#include <PropertyInfo.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifndef TEST_APP_SIGNATURE
#error "TEST_APP_SIGNATURE names the application"
#endif
#ifdef TEST_APP_EXCLUSIVE
KIT_APPLICATION_FLAGS(B_EXCLUSIVE_LAUNCH | B_BACKGROUND_APP);
#endif

namespace {

const property_info kProperties[] = {{"Greeting",
                                      {B_GET_PROPERTY, B_SET_PROPERTY},
                                      {B_DIRECT_SPECIFIER},
                                      "a text",
                                      0,
                                      {},
                                      {},
                                      {}},
                                     {}};

class Helper : public BLooper {
public:
	Helper() : BLooper("helper") {}
	void MessageReceived(BMessage* message) override
	{
		if (message->what == 'fwrd') {
			BMessage reply(B_REPLY);
			reply.AddString("from", "helper");
			message->SendReply(&reply);
			return;
		}
		BLooper::MessageReceived(message);
	}
};

class TestApp : public BApplication {
public:
	TestApp() : BApplication(TEST_APP_SIGNATURE)
	{
		fHelper = new Helper;
		fHelper->Run();
	}

	~TestApp() override
	{
		for (BMessage* message : fKept)
			delete message;
		for (BMessage* message : fWaiting)
			delete message;
		fHelper->Lock();
		fHelper->Quit();
	}

	void ReadyToRun() override
	{
		printf("ready %d\n", getpid());
		fflush(stdout);
	}

	void ArgvReceived(int32 argc, char** argv) override
	{
		BMessage record;
		for (int32 i = 0; i < argc; i++)
			record.AddString("argv", argv[i]);
		const char* cwd;
		if (CurrentMessage() && CurrentMessage()->FindString("cwd", &cwd) == B_OK)
			record.AddString("cwd", cwd);
		fArgv.AddMessage("argvMessage", &record);
		fArgvCount++;
		AnswerWaiting();
	}

	void RefsReceived(BMessage* message) override { Record(message); }

	BHandler* ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier, int32 what,
	                           const char* property) override
	{
		BPropertyInfo properties(kProperties);
		if (properties.FindMatch(message, index, specifier, what, property) >= 0) {
			message->PopSpecifier();
			return this;
		}
		return BApplication::ResolveSpecifier(message, index, specifier, what, property);
	}

	void MessageReceived(BMessage* message) override
	{
		switch (message->what) {
			case 'ping': {
				BMessage reply(B_REPLY);
				reply.AddInt32("team", getpid());
				message->SendReply(&reply);
				return;
			}
			case 'echo': {
				BMessage reply(*message);
				reply.what = B_REPLY;
				message->SendReply(&reply);
				return;
			}
			case 'cnt+':
				fCount++;
				return;
			case 'cnt?': {
				BMessage reply(B_REPLY);
				reply.AddInt32("count", fCount);
				message->SendReply(&reply);
				return;
			}
			case 'fwrd':
				BMessenger(fHelper).SendMessage(message);
				return;
			case 'hold': {
				const char* fifo;
				if (message->FindString("fifo", &fifo) == B_OK) {
					int fd = open(fifo, O_RDONLY | O_CLOEXEC);
					char byte;
					while (fd >= 0 && read(fd, &byte, 1) > 0) {
					}
					if (fd >= 0)
						close(fd);
				}
				return;
			}
			case 'mute':
				fKept.push_back(DetachCurrentMessage());
				return;
			case 'wait':
			case 'rcvd':
				fWaiting.push_back(DetachCurrentMessage());
				AnswerWaiting();
				return;
			case B_GET_PROPERTY: {
				BMessage reply(B_REPLY);
				reply.AddString("result", fGreeting.c_str());
				message->SendReply(&reply);
				return;
			}
			case B_SET_PROPERTY: {
				const char* text;
				BMessage reply(B_REPLY);
				if (message->FindString("data", &text) == B_OK) {
					fGreeting = text;
					reply.AddInt32("error", B_OK);
				} else {
					reply.what = B_MESSAGE_NOT_UNDERSTOOD;
					reply.AddInt32("error", B_BAD_VALUE);
				}
				message->SendReply(&reply);
				return;
			}
		}
		if (message->what != B_QUIT_REQUESTED && message->what >> 24 != '_') {
			Record(message);
			return;
		}
		BApplication::MessageReceived(message);
	}

private:
	void Record(BMessage* message)
	{
		fLog.AddInt32("what", static_cast<int32>(message->what));
		entry_ref ref;
		for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++)
			fLog.AddRef("refs", &ref);
		const char* text;
		if (message->FindString("text", &text) == B_OK)
			fLog.AddString("text", text);
		fRecorded++;
		AnswerWaiting();
	}

	void AnswerWaiting()
	{
		for (auto it = fWaiting.begin(); it != fWaiting.end();) {
			BMessage* request = *it;
			int32 wanted = request->GetInt32("count", 1);
			bool argv = request->what == 'wait';
			if ((argv ? fArgvCount : fRecorded) < wanted) {
				++it;
				continue;
			}
			BMessage reply(argv ? fArgv : fLog);
			reply.what = B_REPLY;
			request->SendReply(&reply);
			delete request;
			it = fWaiting.erase(it);
		}
	}

	Helper* fHelper;
	std::vector<BMessage*> fKept;
	std::vector<BMessage*> fWaiting;
	BMessage fArgv;
	BMessage fLog;
	int32 fArgvCount = 0;
	int32 fRecorded = 0;
	int32 fCount = 0;
	std::string fGreeting = "hello";
};

} // namespace

int main()
{
	if (const char* hold = getenv("KIT_TEST_HOLD_START")) {
		int fd = open(hold, O_RDONLY | O_CLOEXEC);
		char byte;
		while (fd >= 0 && read(fd, &byte, 1) > 0) {
		}
		if (fd >= 0)
			close(fd);
	}
	TestApp app;
	app.Run();
	return 0;
}
