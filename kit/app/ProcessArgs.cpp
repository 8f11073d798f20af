// The command line of this process, read once from /proc/self/cmdline (the
// kernel's copy: NUL-separated arguments), for BApplication.
#include <fcntl.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "Transport.h"

namespace kit {

namespace {

struct CommandLine {
	std::vector<std::string> arguments;
	std::vector<const char*> pointers; // arguments, then a null pointer
};

const CommandLine& Read()
{
	static CommandLine* line = nullptr;
	static std::once_flag once;
	std::call_once(once, [] {
		line = new CommandLine; // kept for the life of the process
		std::string bytes;
		int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
		if (fd >= 0) {
			char buffer[4096];
			ssize_t count;
			while ((count = read(fd, buffer, sizeof(buffer))) > 0)
				bytes.append(buffer, size_t(count));
			close(fd);
		}
		size_t start = 0;
		while (start < bytes.size()) {
			size_t end = bytes.find('\0', start);
			if (end == std::string::npos)
				end = bytes.size();
			line->arguments.emplace_back(bytes, start, end - start);
			start = end + 1;
		}
		for (const std::string& argument : line->arguments)
			line->pointers.push_back(argument.c_str());
		line->pointers.push_back(nullptr);
	});
	return *line;
}

} // namespace

int ProcessArgc()
{
	return int(Read().arguments.size());
}

const char* const* ProcessArgv()
{
	return Read().pointers.data();
}

} // namespace kit
