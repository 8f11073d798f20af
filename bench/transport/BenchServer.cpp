// The other process of bench_transport: a kit application whose looper
// counts 'cnt+' messages, answers 'cnt?' with "count" once it has seen at
// least "count" of them, and echoes 'ping' back as the reply.
#include <Application.h>

#include <unistd.h>

#include <cstdio>
#include <vector>

namespace {

class BenchServer : public BApplication {
public:
	BenchServer() : BApplication("application/x-vnd.kit-bench-transport") {}

	void ReadyToRun() override
	{
		printf("ready %d\n", getpid());
		fflush(stdout);
	}

	void MessageReceived(BMessage* message) override
	{
		switch (message->what) {
			case 'cnt+':
				fCount++;
				AnswerWaiting();
				return;
			case 'cnt?':
				fWaiting.push_back(DetachCurrentMessage());
				AnswerWaiting();
				return;
			case 'ping': {
				BMessage reply(*message);
				reply.what = B_REPLY;
				message->SendReply(&reply);
				return;
			}
		}
		BApplication::MessageReceived(message);
	}

private:
	void AnswerWaiting()
	{
		for (auto it = fWaiting.begin(); it != fWaiting.end();) {
			if (fCount < (*it)->GetInt32("count", 0)) {
				++it;
				continue;
			}
			BMessage reply(B_REPLY);
			reply.AddInt32("count", static_cast<int32>(fCount));
			(*it)->SendReply(&reply);
			delete *it;
			it = fWaiting.erase(it);
		}
	}

	int64 fCount = 0;
	std::vector<BMessage*> fWaiting;
};

} // namespace

int main()
{
	BenchServer server;
	server.Run();
	return 0;
}
