// click-recorder: a small kit application for the click tests. It records
// each message that reaches it, one line each, to the file named by
// $CLICK_RECORDER_LOG:
//   argv <argc> <argv[0]>|<argv[1]>|...      a B_ARGV_RECEIVED message
//   refs <path>|<path>|...                   a B_REFS_RECEIVED message
//   message <what> <"tag">                   any other message
// It quits when asked, and by itself after a while so that a failed test
// leaves nothing running. With $CLICK_RECORDER_HOLD naming a FIFO it waits,
// before it starts serving, until that FIFO has been opened for writing and
// closed again (an application slow to come up).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <Application.h>
#include <Path.h>

namespace {

const char* const kSignature = "application/x-vnd.bellwether-test.click-recorder";

void Record(const std::string& line)
{
	const char* log = getenv("CLICK_RECORDER_LOG");
	if (log == NULL)
		return;
	FILE* file = fopen(log, "a");
	if (file == NULL)
		return;
	fprintf(file, "%s\n", line.c_str());
	fclose(file);
}

std::string Code(uint32 what)
{
	std::string code;
	for (int shift = 24; shift >= 0; shift -= 8)
		code += char((what >> shift) & 0xff);
	return code;
}

class Recorder : public BApplication {
public:
	Recorder() : BApplication(kSignature) {}

	void ArgvReceived(int32 argc, char** argv) override
	{
		std::string line = "argv " + std::to_string(argc) + " ";
		for (int32 i = 0; i < argc; i++)
			line += std::string(i ? "|" : "") + argv[i];
		Record(line);
	}

	void RefsReceived(BMessage* message) override
	{
		std::string line = "refs ";
		entry_ref ref;
		for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++)
			line += std::string(i ? "|" : "") + BPath(&ref).Path();
		Record(line);
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == B_QUIT_REQUESTED || message->IsSystem()) {
			BApplication::MessageReceived(message);
			return;
		}
		Record("message " + Code(message->what) + " " + message->GetString("tag", ""));
	}
};

} // namespace

int main()
{
	std::thread([] {
		std::this_thread::sleep_for(std::chrono::seconds(60));
		_exit(0);
	}).detach();
	if (const char* hold = getenv("CLICK_RECORDER_HOLD")) {
		int fd = open(hold, O_RDONLY | O_CLOEXEC);
		char byte;
		while (fd >= 0 && read(fd, &byte, 1) > 0) {
		}
		if (fd >= 0)
			close(fd);
	}
	Recorder recorder;
	recorder.Run();
	return 0;
}
