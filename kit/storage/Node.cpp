/*
 * Opens a file system node, holds its descriptor and reads, writes, lists and removes extended
 * attributes through it. Path, entry_ref and BEntry forms of SetTo narrow down to one path string
 * for Open, which sets fFd, fPathOnly and fStatus together. Attribute calls check fStatus and the
 * name, then go through kit::XattrFile, with kit::attr converting between stored bytes and a type
 * plus value. GetNextAttrName keeps its own cursor over a cached name list, which Unset and
 * RewindAttrs discard.
 */
#include "Node.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "AttributeFormat.h"
#include "Entry.h"
#include "Path.h"
#include "TypeConstants.h"
#include "XattrFile.h"

BNode::BNode() = default;

BNode::BNode(const char* path)
{
	SetTo(path);
}

BNode::BNode(const entry_ref* ref)
{
	SetTo(ref);
}

BNode::BNode(const BEntry* entry)
{
	SetTo(entry);
}

BNode::BNode(const BNode& other)
{
	*this = other;
}

BNode& BNode::operator=(const BNode& other)
{
	// Without this check, Unset would close the very descriptor that is about to be duplicated.
	if (this == &other)
		return *this;
	Unset();
	if (other.fFd >= 0) {
		// The copy owns its own descriptor, so either object can close without affecting the
		// other. The attribute walk is not copied and starts afresh.
		fFd = fcntl(other.fFd, F_DUPFD_CLOEXEC, 0);
		fStatus = fFd >= 0 ? B_OK : status_from_errno(errno);
		fPathOnly = other.fPathOnly;
	} else {
		fStatus = other.fStatus;
	}
	return *this;
}

BNode::~BNode()
{
	Unset();
}

status_t BNode::SetTo(const char* path)
{
	return Open(path, O_RDONLY, 0, OpenFor::kNode);
}

status_t BNode::SetTo(const entry_ref* ref)
{
	BPath path(ref);
	if (path.InitCheck() != B_OK) {
		Unset();
		return fStatus = path.InitCheck();
	}
	return SetTo(path.Path());
}

status_t BNode::SetTo(const BEntry* entry)
{
	entry_ref ref;
	status_t status = entry ? entry->GetRef(&ref) : B_BAD_VALUE;
	if (status != B_OK) {
		// Unset sets fStatus to B_NO_INIT, so the real error has to be stored after it.
		Unset();
		return fStatus = status;
	}
	return SetTo(&ref);
}

status_t BNode::Open(const char* path, int flags, mode_t mode, OpenFor purpose)
{
	Unset();
	if (!path)
		return fStatus = B_BAD_VALUE;
	// A node is never read through its descriptor: O_NONBLOCK keeps the
	// open of a FIFO from waiting for a writer.
	int extra = O_CLOEXEC | O_NOCTTY | (purpose == OpenFor::kNode ? O_NONBLOCK : 0);
	fFd = open(path, flags | extra, mode);
	// If the fallback open fails too, errno below is the one from that second attempt.
	if (fFd < 0 && errno == EACCES && purpose == OpenFor::kNode) {
		// Attributes and stat need no read permission on the data.
		fFd = open(path, O_PATH | O_CLOEXEC);
		fPathOnly = fFd >= 0;
	}
	if (fFd < 0)
		return fStatus = status_from_errno(errno);
	struct stat st;
	// open() accepts a directory for reading, so data opens have to reject it afterwards; asking
	// the descriptor rather than the path examines exactly what was opened.
	if (purpose == OpenFor::kData && fstat(fFd, &st) == 0 && S_ISDIR(st.st_mode)) {
		Unset();
		return fStatus = B_IS_A_DIRECTORY;
	}
	return fStatus = B_OK;
}

void BNode::Unset()
{
	if (fFd >= 0)
		close(fFd);
	fFd = -1;
	fPathOnly = false;
	fStatus = B_NO_INIT;
	fAttrNames.clear();
	fNextAttr = 0;
	fAttrsListed = false;
}

status_t BNode::GetStat(struct stat* st) const
{
	if (fStatus != B_OK)
		return fStatus;
	if (!st)
		return B_BAD_VALUE;
	return fstat(fFd, st) < 0 ? status_from_errno(errno) : B_OK;
}

std::string BNode::CurrentPath() const
{
	if (fFd < 0)
		return {};
	char path[PATH_MAX];
	std::string link = "/proc/self/fd/" + std::to_string(fFd);
	// readlink adds no terminating null, so the string is built from the returned length.
	// Descriptors such as pipes give text that does not start with a slash, and yield an empty
	// string.
	ssize_t length = readlink(link.c_str(), path, sizeof(path) - 1);
	if (length <= 0 || path[0] != '/')
		return {};
	return std::string(path, static_cast<size_t>(length));
}

// Shared first half of the attribute readers: the result is still in encoded form, and callers
// must pass it to Decode to get type and value.
status_t BNode::ReadStored(const char* name, std::vector<uint8>* stored) const
{
	if (fStatus != B_OK)
		return fStatus;
	status_t status = kit::attr::CheckName(name);
	if (status != B_OK)
		return status;
	return kit::XattrFile(fFd, fPathOnly).Get(kit::attr::StoredName(name), stored);
}

ssize_t BNode::ReadAttr(const char* name, type_code, off_t offset, void* buffer,
                        size_t length) const
{
	if (offset < 0 || (!buffer && length > 0))
		return B_BAD_VALUE;
	std::vector<uint8> stored;
	status_t status = ReadStored(name, &stored);
	if (status != B_OK)
		return status;
	kit::attr::Decoded decoded = kit::attr::Decode(stored);
	return static_cast<ssize_t>(kit::attr::CopyOut(decoded.value, offset, buffer, length));
}

ssize_t BNode::WriteAttr(const char* name, type_code type, off_t offset, const void* buffer,
                         size_t length)
{
	if (fStatus != B_OK)
		return fStatus;
	status_t status = kit::attr::CheckName(name);
	if (status != B_OK)
		return status;
	if (offset < 0 || (!buffer && length > 0))
		return B_BAD_VALUE;
	// Testing length first keeps the subtraction from wrapping around, and no sum is formed that
	// could overflow. With the documented limit of 65528 and a length of 28, offset 65500 passes
	// and 65501 is refused.
	if (length > kit::attr::kMaxValueSize ||
	    static_cast<uint64>(offset) > kit::attr::kMaxValueSize - length)
		return B_BAD_VALUE;

	kit::XattrFile file(fFd, fPathOnly);
	std::string storedName = kit::attr::StoredName(name);
	const uint8* bytes = static_cast<const uint8*>(buffer);
	std::vector<uint8> value;
	if (offset > 0) {
		// A write inside the value keeps the bytes around it.
		std::vector<uint8> stored;
		status = file.Get(storedName, &stored);
		// A missing attribute counts as an empty old value, so a write past offset 0 can create
		// it.
		if (status != B_OK && status != B_ENTRY_NOT_FOUND)
			return status;
		if (status == B_OK) {
			kit::attr::Decoded old = kit::attr::Decode(stored);
			value.assign(old.value.begin(), old.value.end());
		}
		// Writing 4 bytes at offset 12 gives end 16: a 10-byte value grows to 16 with bytes 10 and
		// 11 zero, while a 20-byte value keeps its size and its last 4 bytes.
		size_t end = static_cast<size_t>(offset) + length;
		if (value.size() < end)
			value.resize(end, 0);
		if (length > 0)
			memcpy(value.data() + offset, bytes, length);
	} else if (length > 0) {
		value.assign(bytes, bytes + length);
	}
	// The whole value is stored again even for a partial write, and the new type replaces the old
	// one.
	status = file.Set(storedName, kit::attr::Encode(type, value));
	if (status != B_OK)
		return status;
	return static_cast<ssize_t>(length);
}

status_t BNode::RemoveAttr(const char* name)
{
	if (fStatus != B_OK)
		return fStatus;
	status_t status = kit::attr::CheckName(name);
	if (status != B_OK)
		return status;
	return kit::XattrFile(fFd, fPathOnly).Remove(kit::attr::StoredName(name));
}

status_t BNode::GetAttrInfo(const char* name, attr_info* info) const
{
	if (!info)
		return B_BAD_VALUE;
	std::vector<uint8> stored;
	status_t status = ReadStored(name, &stored);
	if (status != B_OK)
		return status;
	kit::attr::Decoded decoded = kit::attr::Decode(stored);
	info->type = decoded.type;
	info->size = static_cast<off_t>(decoded.value.size());
	return B_OK;
}

status_t BNode::ReadAttrString(const char* name, BString* result) const
{
	if (!result)
		return B_BAD_VALUE;
	std::vector<uint8> stored;
	status_t status = ReadStored(name, &stored);
	if (status != B_OK)
		return status;
	kit::attr::Decoded decoded = kit::attr::Decode(stored);
	const char* text = reinterpret_cast<const char*>(decoded.value.data());
	// The length stops at the first null byte or at the end of the value, so a value stored
	// without a null is still read within its bounds.
	result->SetTo(text, static_cast<int32>(strnlen(text, decoded.value.size())));
	return B_OK;
}

status_t BNode::WriteAttrString(const char* name, const BString* data)
{
	if (!data)
		return B_BAD_VALUE;
	// The extra byte stores the terminating null: "abc" is written as 4 bytes.
	ssize_t written = WriteAttr(name, B_STRING_TYPE, 0, data->String(), data->Length() + 1);
	return written < 0 ? static_cast<status_t>(written) : B_OK;
}

status_t BNode::GetNextAttrName(char* buffer)
{
	if (!buffer)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	// The flag is set after a successful listing, so a failed one is retried at the next call.
	// Later calls walk the cached names and do not notice attributes added or removed meanwhile.
	if (!fAttrsListed) {
		std::vector<char> list;
		status_t status = kit::XattrFile(fFd, fPathOnly).List(&list);
		if (status != B_OK)
			return status;
		fAttrNames = kit::attr::UserNames(list);
		fNextAttr = 0;
		fAttrsListed = true;
	}
	while (fNextAttr < fAttrNames.size()) {
		const std::string& name = fAttrNames[fNextAttr++];
		// Strictly less leaves room for the null byte in the caller's buffer. Longer names are
		// skipped, and the index has already moved past them.
		if (name.size() < B_ATTR_NAME_LENGTH) {
			memcpy(buffer, name.c_str(), name.size() + 1);
			return B_OK;
		}
	}
	return B_ENTRY_NOT_FOUND;
}

status_t BNode::RewindAttrs()
{
	if (fStatus != B_OK)
		return fStatus;
	fAttrNames.clear();
	fNextAttr = 0;
	fAttrsListed = false;
	return B_OK;
}
