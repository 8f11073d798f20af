#include "RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "ReadFully.h"

namespace kit {

namespace {

struct FileDescriptor {
	int fd;
	~FileDescriptor()
	{
		if (fd >= 0)
			close(fd);
	}
};

} // namespace

bool ReadRegularFile(const char* path, size_t limit, std::vector<uint8>* bytes)
{
	bytes->clear();
	if (!path)
		return false;
	// O_NONBLOCK: opening a FIFO must not wait for a writer.
	FileDescriptor file{open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
	if (file.fd < 0)
		return false;
	struct stat info;
	if (fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
	    uint64(info.st_size) > limit)
		return false;
	bytes->resize(size_t(info.st_size));
	ssize_t done = ReadFully(file.fd, bytes->data(), bytes->size());
	if (done < 0)
		return false;
	// A file that shrank while it was read keeps what was there.
	bytes->resize(size_t(done));
	return true;
}

} // namespace kit
