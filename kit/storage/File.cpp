/*
 * Opens a file and moves bytes through the descriptor kept by the node base class. The SetTo
 * overloads for an entry and a ref each narrow their argument until the path overload checks the
 * mode and calls Open. The constructors discard the status, so a caller learns of a failure from
 * InitCheck, which the later operations also test before they touch the descriptor.
 */
#include "File.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "Entry.h"
#include "Path.h"

BFile::BFile() = default;

BFile::BFile(const char* path, uint32 openMode)
{
	SetTo(path, openMode);
}

BFile::BFile(const entry_ref* ref, uint32 openMode)
{
	SetTo(ref, openMode);
}

BFile::BFile(const BEntry* entry, uint32 openMode)
{
	SetTo(entry, openMode);
}

status_t BFile::SetTo(const char* path, uint32 openMode)
{
	// Other bits are refused, not masked off: O_RDWR | O_CREAT passes, while O_RDWR | O_NONBLOCK
	// ends in B_BAD_VALUE.
	constexpr uint32 kKnown = O_ACCMODE | O_CREAT | O_TRUNC | O_EXCL | O_APPEND;
	if (openMode & ~kKnown) {
		Unset();
		return B_BAD_VALUE;
	}
	return Open(path, static_cast<int>(openMode), 0666, OpenFor::kData);
}

status_t BFile::SetTo(const entry_ref* ref, uint32 openMode)
{
	BPath path(ref);
	if (path.InitCheck() != B_OK) {
		Unset();
		return path.InitCheck();
	}
	return SetTo(path.Path(), openMode);
}

status_t BFile::SetTo(const BEntry* entry, uint32 openMode)
{
	entry_ref ref;
	status_t status = entry ? entry->GetRef(&ref) : B_BAD_VALUE;
	if (status != B_OK) {
		Unset();
		return status;
	}
	return SetTo(&ref, openMode);
}

bool BFile::IsReadable() const
{
	if (InitCheck() != B_OK)
		return false;
	int flags = fcntl(Descriptor(), F_GETFL);
	// The access mode is a two-bit value with O_RDONLY equal to 0, so it is compared, not tested
	// as a flag. An O_PATH descriptor would pass that comparison although it cannot read, hence
	// the separate test.
	return flags >= 0 && !(flags & O_PATH) && (flags & O_ACCMODE) != O_WRONLY;
}

bool BFile::IsWritable() const
{
	if (InitCheck() != B_OK)
		return false;
	int flags = fcntl(Descriptor(), F_GETFL);
	return flags >= 0 && !(flags & O_PATH) && (flags & O_ACCMODE) != O_RDONLY;
}

ssize_t BFile::Read(void* buffer, size_t size)
{
	if (InitCheck() != B_OK)
		return InitCheck();
	ssize_t result = read(Descriptor(), buffer, size);
	// Zero means end of file, and a short count is not an error.
	return result < 0 ? status_from_errno(errno) : result;
}

ssize_t BFile::Write(const void* buffer, size_t size)
{
	if (InitCheck() != B_OK)
		return InitCheck();
	ssize_t result = write(Descriptor(), buffer, size);
	return result < 0 ? status_from_errno(errno) : result;
}

ssize_t BFile::ReadAt(off_t position, void* buffer, size_t size)
{
	if (InitCheck() != B_OK)
		return InitCheck();
	ssize_t result = pread(Descriptor(), buffer, size, position);
	return result < 0 ? status_from_errno(errno) : result;
}

ssize_t BFile::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (InitCheck() != B_OK)
		return InitCheck();
	ssize_t result = pwrite(Descriptor(), buffer, size, position);
	return result < 0 ? status_from_errno(errno) : result;
}

off_t BFile::Seek(off_t position, uint32 seekMode)
{
	if (InitCheck() != B_OK)
		return InitCheck();
	off_t result = lseek(Descriptor(), position, static_cast<int>(seekMode));
	return result < 0 ? status_from_errno(errno) : result;
}

off_t BFile::Position() const
{
	if (InitCheck() != B_OK)
		return InitCheck();
	off_t result = lseek(Descriptor(), 0, SEEK_CUR);
	return result < 0 ? status_from_errno(errno) : result;
}

status_t BFile::SetSize(off_t size)
{
	if (InitCheck() != B_OK)
		return InitCheck();
	// Growing the file fills the new part with zeros; the position stays where it was.
	return ftruncate(Descriptor(), size) < 0 ? status_from_errno(errno) : B_OK;
}
