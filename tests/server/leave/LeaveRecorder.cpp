// leave-recorder: a kit application for the leave tests. It writes one line
// per notice-left message to the file named by $LEAVE_RECORDER_LOG:
//   <messageID> <leaveReason> <clicked 0|1>
// It quits when asked, and by itself after a minute so that a failed test
// leaves nothing running.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <Application.h>

#include "Bellwether.h"

using namespace Bellwether;

namespace {

class Recorder : public BApplication {
public:
	Recorder() : BApplication("application/x-vnd.bellwether-test.leave-recorder") {}

	void MessageReceived(BMessage* message) override
	{
		if (message->what != kNoticeLeft) {
			BApplication::MessageReceived(message);
			return;
		}
		const char* log = getenv("LEAVE_RECORDER_LOG");
		FILE* file = log != NULL ? fopen(log, "a") : NULL;
		if (file == NULL)
			return;
		fprintf(file, "%s %d %d\n", message->GetString(kMessageIDField, "?"),
		        static_cast<int>(message->GetInt32(kLeaveReasonField, -1)),
		        message->GetBool(kClickedField, false) ? 1 : 0);
		fclose(file);
	}
};

} // namespace

int main()
{
	std::thread([] {
		std::this_thread::sleep_for(std::chrono::seconds(60));
		_exit(0);
	}).detach();
	Recorder recorder;
	recorder.Run();
	return 0;
}
