// On-disk form of an attribute.
//
// An attribute NAME of the kit is the Linux extended attribute "user.NAME"
// of the file. Its stored value is an 8-byte header followed by the
// attribute's value:
//
//   offset 0, 4 bytes: magic 'k' 'a' 't' 0x01 (the last byte is the
//                      version of this form)
//   offset 4, 4 bytes: the type code, big-endian, so that 'FLOT' reads
//                      "FLOT" in a hex dump (getfattr -e hex)
//   offset 8, N bytes: the value bytes exactly as the program wrote them
//                      (the kit swaps no bytes: numbers are in the
//                      writer's byte order, little-endian on every machine
//                      we build for). N may be 0.
//
// Why one header in the value rather than the type in a second, parallel
// attribute: a single setxattr call writes type and value together, so no
// reader (another program, the node monitor) can see the type of one write
// with the value of another; one write is one inotify event, so one change
// is one node-monitor message; removing or listing needs no pairing; and a
// zero-length attribute is still a real extended attribute (the header
// alone), which is what tells it from a missing one.
//
// An extended attribute in the "user." namespace whose value does not start
// with the magic was written by another tool (setfattr, a file manager):
// the kit reads it as a B_RAW_TYPE value made of all its bytes, so nothing
// that is on the file is hidden or refused. Linux allows 65536 bytes per
// value, so a kit value holds at most 65528 bytes, and 255 bytes per name,
// "user." included, so a kit name holds at most 250.
#include "AttributeFormat.h"

#include <cstring>

#include "TypeConstants.h"

namespace kit::attr {

namespace {

constexpr uint8 kMagic[4] = {'k', 'a', 't', 0x01};

} // namespace

std::vector<uint8> Encode(type_code type, std::span<const uint8> value)
{
	std::vector<uint8> stored(kHeaderSize + value.size());
	memcpy(stored.data(), kMagic, sizeof(kMagic));
	stored[4] = static_cast<uint8>(type >> 24);
	stored[5] = static_cast<uint8>(type >> 16);
	stored[6] = static_cast<uint8>(type >> 8);
	stored[7] = static_cast<uint8>(type);
	if (!value.empty())
		memcpy(stored.data() + kHeaderSize, value.data(), value.size());
	return stored;
}

Decoded Decode(std::span<const uint8> stored)
{
	if (stored.size() < kHeaderSize || memcmp(stored.data(), kMagic, sizeof(kMagic)) != 0)
		return Decoded{B_RAW_TYPE, stored, true};
	type_code type = (uint32(stored[4]) << 24) | (uint32(stored[5]) << 16) |
	                 (uint32(stored[6]) << 8) | uint32(stored[7]);
	return Decoded{type, stored.subspan(kHeaderSize), false};
}

size_t CopyOut(std::span<const uint8> value, off_t offset, void* buffer, size_t length)
{
	if (offset < 0 || static_cast<uint64>(offset) >= value.size() || length == 0)
		return 0;
	size_t available = value.size() - static_cast<size_t>(offset);
	size_t count = length < available ? length : available;
	memcpy(buffer, value.data() + offset, count);
	return count;
}

status_t CheckName(const char* name)
{
	if (!name || name[0] == '\0')
		return B_BAD_VALUE;
	if (strnlen(name, kMaxNameLength + 1) > kMaxNameLength)
		return B_NAME_TOO_LONG;
	return B_OK;
}

std::string StoredName(const char* name)
{
	return std::string(kNamespace) + name;
}

std::vector<std::string> UserNames(std::span<const char> list)
{
	std::vector<std::string> names;
	size_t start = 0;
	while (start < list.size()) {
		const void* nul = memchr(list.data() + start, '\0', list.size() - start);
		size_t end = nul ? static_cast<const char*>(nul) - list.data() : list.size();
		std::string_view name(list.data() + start, end - start);
		if (name.size() > kNamespace.size() && name.substr(0, kNamespace.size()) == kNamespace)
			names.emplace_back(name.substr(kNamespace.size()));
		start = end + 1;
	}
	return names;
}

} // namespace kit::attr
