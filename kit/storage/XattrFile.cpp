/*
 * Each operation picks the /proc path call or the descriptor call by fPathOnly and passes a
 * failure's errno through StatusOf. Get and List first grow the caller's vector to a full buffer,
 * then cut it to the bytes the kernel returned, or empty it on failure.
 */
#include "XattrFile.h"

#include <sys/xattr.h>

#include <cerrno>

#include "AttributeFormat.h"

namespace kit {

namespace {

constexpr size_t kFirstRead = 4096; // bytes

} // namespace

std::string XattrFile::ProcPath() const
{
	return "/proc/self/fd/" + std::to_string(fFd);
}

status_t XattrFile::StatusOf(int error)
{
	switch (error) {
		case ENOTSUP:
			return B_ATTRIBUTES_UNSUPPORTED;
		case ENODATA:
			return B_ENTRY_NOT_FOUND;
		// E2BIG, and EDQUOT below, need cases here because status_from_errno has none for them and
		// would answer B_ERROR.
		case E2BIG:
			return B_BAD_VALUE;
		case ENOSPC:
		case EDQUOT:
			return B_DEVICE_FULL;
		default:
			return status_from_errno(error);
	}
}

status_t XattrFile::Get(const std::string& name, std::vector<uint8>* value) const
{
	// No size query first: another writer could grow the value between the
	// query and the read. Most values fit the first buffer; the second has
	// room for the largest value Linux allows.
	ssize_t size = -1;
	for (size_t room : {kFirstRead, attr::kMaxStoredSize}) {
		value->resize(room);
		do {
			size = fPathOnly ? getxattr(ProcPath().c_str(), name.c_str(), value->data(),
			                            value->size())
			                 : fgetxattr(fFd, name.c_str(), value->data(), value->size());
		} while (size < 0 && errno == EINTR);
		// Only ERANGE, a buffer too small, leads to the second size: a 5000-byte value fails at
		// 4096 and is read on the next pass.
		if (size >= 0 || errno != ERANGE)
			break;
	}
	if (size < 0) {
		// Saved at once, before a later call can overwrite errno.
		int error = errno;
		value->clear();
		return StatusOf(error);
	}
	value->resize(static_cast<size_t>(size));
	return B_OK;
}

status_t XattrFile::Set(const std::string& name, std::span<const uint8> value) const
{
	int result;
	do {
		// Flags of 0 create the attribute or replace the value it has.
		result = fPathOnly
		                 ? setxattr(ProcPath().c_str(), name.c_str(), value.data(), value.size(), 0)
		                 : fsetxattr(fFd, name.c_str(), value.data(), value.size(), 0);
	} while (result < 0 && errno == EINTR);
	return result < 0 ? StatusOf(errno) : B_OK;
}

status_t XattrFile::Remove(const std::string& name) const
{
	int result = fPathOnly ? removexattr(ProcPath().c_str(), name.c_str())
	                       : fremovexattr(fFd, name.c_str());
	return result < 0 ? StatusOf(errno) : B_OK;
}

status_t XattrFile::List(std::vector<char>* names) const
{
	// There is one buffer size and no second pass here; ERANGE comes back as B_BUFFER_OVERFLOW.
	names->resize(attr::kMaxStoredSize);
	ssize_t size;
	do {
		size = fPathOnly ? listxattr(ProcPath().c_str(), names->data(), names->size())
		                 : flistxattr(fFd, names->data(), names->size());
	} while (size < 0 && errno == EINTR);
	if (size < 0) {
		int error = errno;
		names->clear();
		return StatusOf(error);
	}
	names->resize(static_cast<size_t>(size));
	return B_OK;
}

} // namespace kit
