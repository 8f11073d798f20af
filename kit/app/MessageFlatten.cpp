// The kit's message wire format: how BMessage::Flatten writes a message and
// BMessage::Unflatten reads one back. Messages cross processes in this form,
// so Unflatten treats its input as hostile.
//
// Every integer is little-endian. Offsets are in bytes.
//
// Message header (44 bytes):
//   0   4  magic, the bytes 'K' 'M' 'S' 'G'
//   4   1  version, 1
//   5   1  flags: bit 0 the sender waits for a reply, bit 1 the message is a
//          reply; other bits are 0 and ignored when read
//   6   2  reserved, 0
//   8   4  total size of the flattened message, header included
//   12  4  what
//   16  4  number of fields
//   20  4  index of the current specifier (int32; -1: none)
//   24  4  target port token (int32; -1: none)
//   28  4  target handler token (int32; -1 none, -2 the preferred handler)
//   32  4  return address: team (int32; -1: no return address)
//   36  4  return address: port token (int32)
//   40  4  return address: handler token (int32)
// then the fields, one after another, each starting at a multiple of 4:
//   0   4  type code
//   4   4  number of values (at least 1)
//   8   4  size of the value data in bytes
//   12  1  flags: bit 0 the values have a fixed size
//   13  1  length of the name in bytes (1 to 255); the name has no NUL
//   14  2  reserved, 0
//   16  n  the name, then zero bytes up to a multiple of 4
//   ..     the value data:
//          fixed size: the values back to back, each (data size / number of
//            values) bytes; the division must be exact
//          variable size: per value a 4-byte size, the bytes, and zero
//            bytes up to a multiple of 4
//          then zero bytes up to a multiple of 4
//
// Values: integers, float and double in their little-endian form; bool one
// byte (0 false, else true); pointer 8 bytes; messenger three int32 (team,
// port token, handler token); point two floats (x, y); rect four floats
// (left, top, right, bottom); string the bytes and a terminating NUL;
// entry_ref the directory path, NUL, the leaf name, NUL; message a nested
// flattened message (with no delivery information: its target and return
// address are -1).
//
// Limits on input: the total size at most B_MESSAGE_MAX_FLATTENED_SIZE,
// nesting at most B_MESSAGE_MAX_NESTING levels (the outermost message is
// level 1), no two fields of one name, every size within the bytes that
// remain, values of known types with their exact size. Anything else is
// refused with B_BAD_DATA (B_BAD_VALUE for a missing buffer) and leaves the
// message empty.
#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "MessageAccess.h"
#include "MessagePrivate.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the wire format is written in host order on little-endian machines");

namespace {

constexpr uint8 kMagic[4] = {'K', 'M', 'S', 'G'};
constexpr uint8 kVersion = 1;
constexpr size_t kHeaderSize = 44;
constexpr size_t kFieldHeaderSize = 16;
enum : uint8 { kFlagSourceWaiting = 0x01, kFlagIsReply = 0x02 };
enum : uint8 { kFieldFixedSize = 0x01 };

constexpr size_t Pad4(size_t size)
{
	return (size + 3) & ~size_t(3);
}

uint32 Read32(const char* at)
{
	uint32 value;
	memcpy(&value, at, 4);
	return value;
}

void Write32(char* at, uint32 value)
{
	memcpy(at, &value, 4);
}

size_t FieldSize(const kit::MessageField& field)
{
	return kFieldHeaderSize + Pad4(field.name.size()) + Pad4(field.data.size());
}

// Reads the fields of a flattened message, checking each. `handle` gets
// every field (header values and its name and data) and may refuse it.
struct FlatField {
	type_code type;
	uint32 count;
	bool fixedSize;
	std::string_view name;
	std::string_view data;
};

struct FlatHeader {
	uint8 flags;
	uint32 size;
	uint32 what;
	uint32 fieldCount;
	int32 currentSpecifier;
	int32 targetPort, targetHandler, replyTeam, replyPort, replyHandler;
};

status_t ReadHeader(const char* buffer, size_t size, FlatHeader* header)
{
	if (size < kHeaderSize || memcmp(buffer, kMagic, 4) != 0 || uint8(buffer[4]) != kVersion)
		return B_BAD_DATA;
	header->flags = uint8(buffer[5]);
	header->size = Read32(buffer + 8);
	if (header->size < kHeaderSize || header->size > size ||
	    header->size > uint32(B_MESSAGE_MAX_FLATTENED_SIZE))
		return B_BAD_DATA;
	header->what = Read32(buffer + 12);
	header->fieldCount = Read32(buffer + 16);
	if (header->fieldCount > (header->size - kHeaderSize) / kFieldHeaderSize)
		return B_BAD_DATA;
	header->currentSpecifier = int32(Read32(buffer + 20));
	header->targetPort = int32(Read32(buffer + 24));
	header->targetHandler = int32(Read32(buffer + 28));
	header->replyTeam = int32(Read32(buffer + 32));
	header->replyPort = int32(Read32(buffer + 36));
	header->replyHandler = int32(Read32(buffer + 40));
	return B_OK;
}

// Checks the values of one field against its type; nested messages are
// checked in full, one level deeper.
status_t CheckValues(const FlatField& field, int32 depth, int32* deepest)
{
	uint32 known = kit::FixedSizeOf(field.type);
	if (field.fixedSize) {
		if (kit::IsKnownVariableType(field.type))
			return B_BAD_DATA;
		if (field.data.size() % field.count != 0)
			return B_BAD_DATA;
		size_t itemSize = field.data.size() / field.count;
		if (itemSize == 0 || (known && itemSize != known))
			return B_BAD_DATA;
		return B_OK;
	}
	if (known)
		return B_BAD_DATA;
	size_t offset = 0;
	for (uint32 i = 0; i < field.count; i++) {
		if (field.data.size() - offset < 4)
			return B_BAD_DATA;
		uint32 itemSize = Read32(field.data.data() + offset);
		offset += 4;
		if (itemSize > field.data.size() - offset || Pad4(itemSize) > field.data.size() - offset)
			return B_BAD_DATA;
		std::string_view item = field.data.substr(offset, itemSize);
		offset += Pad4(itemSize);
		switch (field.type) {
			case B_STRING_TYPE:
				if (item.empty() || item.back() != '\0')
					return B_BAD_DATA;
				break;
			case B_REF_TYPE: {
				size_t split = item.find('\0');
				if (item.empty() || item.back() != '\0' || split == item.size() - 1 ||
				    item.find('\0', split + 1) != item.size() - 1)
					return B_BAD_DATA;
				break;
			}
			case B_MESSAGE_TYPE: {
				if (depth + 1 > B_MESSAGE_MAX_NESTING)
					return B_BAD_DATA;
				int32 nested = depth + 1;
				status_t status =
				        kit::ValidateFlatMessage(item.data(), item.size(), depth + 1, &nested);
				if (status != B_OK)
					return status;
				*deepest = std::max(*deepest, nested);
				if (Read32(item.data() + 8) != item.size())
					return B_BAD_DATA;
				break;
			}
			default:
				break;
		}
	}
	return offset == field.data.size() ? B_OK : B_BAD_DATA;
}

// Walks the fields of a message whose header has been read. `visit` is
// called with each checked field and returns false to stop early.
template <typename Visit>
status_t ReadFields(const char* buffer, const FlatHeader& header, int32 depth, int32* deepest,
                    Visit&& visit)
{
	bool checkValues = deepest != nullptr;
	size_t offset = kHeaderSize;
	for (uint32 i = 0; i < header.fieldCount; i++) {
		if (header.size - offset < kFieldHeaderSize)
			return B_BAD_DATA;
		const char* at = buffer + offset;
		FlatField field;
		field.type = Read32(at);
		field.count = Read32(at + 4);
		uint32 dataSize = Read32(at + 8);
		field.fixedSize = (uint8(at[12]) & kFieldFixedSize) != 0;
		uint8 nameLength = uint8(at[13]);
		offset += kFieldHeaderSize;
		if (field.count == 0 || nameLength == 0 || field.type == B_ANY_TYPE)
			return B_BAD_DATA;
		if (Pad4(nameLength) > header.size - offset)
			return B_BAD_DATA;
		field.name = std::string_view(buffer + offset, nameLength);
		// Names are short: a plain loop beats a library call here.
		for (char c : field.name) {
			if (c == '\0')
				return B_BAD_DATA;
		}
		offset += Pad4(nameLength);
		if (dataSize > header.size - offset || Pad4(dataSize) > header.size - offset)
			return B_BAD_DATA;
		// Each value takes at least one byte (fixed) or four (variable).
		if (field.count > dataSize / (field.fixedSize ? 1 : 4))
			return B_BAD_DATA;
		field.data = std::string_view(buffer + offset, dataSize);
		offset += Pad4(dataSize);
		if (checkValues) {
			status_t status = CheckValues(field, depth, deepest);
			if (status != B_OK)
				return status;
		}
		if (!visit(field))
			return B_OK;
	}
	return offset == header.size ? B_OK : B_BAD_DATA;
}

} // namespace

namespace kit {

size_t FlattenedMessageSize(const BMessage& message)
{
	size_t size = kHeaderSize;
	for (const MessageField& field : MessageAccess::PrivateOf(message).fields)
		size += FieldSize(field);
	return size;
}

status_t FlattenMessage(const BMessage& message, bool withDelivery, std::string* out)
{
	const auto& data = MessageAccess::PrivateOf(message);
	size_t size = FlattenedMessageSize(message);
	if (size > size_t(B_MESSAGE_MAX_FLATTENED_SIZE))
		return B_BUFFER_OVERFLOW;
	out->assign(size, '\0');
	char* at = out->data();
	memcpy(at, kMagic, 4);
	at[4] = char(kVersion);
	const Delivery& delivery = data.delivery;
	uint8 flags = 0;
	if (withDelivery) {
		flags |= delivery.sourceWaiting ? kFlagSourceWaiting : 0;
		flags |= delivery.isReply ? kFlagIsReply : 0;
	}
	at[5] = char(flags);
	Write32(at + 8, uint32(size));
	Write32(at + 12, message.what);
	Write32(at + 16, uint32(data.fields.size()));
	Write32(at + 20, uint32(data.currentSpecifier));
	Write32(at + 24, uint32(withDelivery ? delivery.targetPort : -1));
	Write32(at + 28, uint32(withDelivery ? delivery.targetHandler : -1));
	Write32(at + 32, uint32(withDelivery ? delivery.replyTeam : -1));
	Write32(at + 36, uint32(withDelivery ? delivery.replyPort : -1));
	Write32(at + 40, uint32(withDelivery ? delivery.replyHandler : -1));
	at += kHeaderSize;
	for (const MessageField& field : data.fields) {
		Write32(at, field.type);
		Write32(at + 4, uint32(field.count));
		Write32(at + 8, uint32(field.data.size()));
		at[12] = char(field.fixedSize ? kFieldFixedSize : 0);
		at[13] = char(uint8(field.name.size()));
		at += kFieldHeaderSize;
		memcpy(at, field.name.data(), field.name.size());
		at += Pad4(field.name.size());
		memcpy(at, field.data.data(), field.data.size());
		at += Pad4(field.data.size());
	}
	return B_OK;
}

status_t ValidateFlatMessage(const char* buffer, size_t size, int32 depth, int32* deepest)
{
	FlatHeader header;
	status_t status = ReadHeader(buffer, size, &header);
	if (status != B_OK)
		return status;
	*deepest = std::max(*deepest, depth);
	// Nested messages are read again later (FindMessage), so they are held
	// to every rule of a message, duplicate names included.
	std::vector<std::string_view> names;
	std::unordered_set<std::string_view> manyNames;
	bool duplicate = false;
	status = ReadFields(buffer, header, depth, deepest, [&](const FlatField& field) {
		if (header.fieldCount <= kit::kIndexThreshold) {
			duplicate = std::find(names.begin(), names.end(), field.name) != names.end();
			names.push_back(field.name);
		} else {
			duplicate = !manyNames.insert(field.name).second;
		}
		return !duplicate;
	});
	return status == B_OK && duplicate ? B_BAD_DATA : status;
}

// The helpers below read messages that are already known to be valid (the
// nested messages of a message were checked when it was built or read).
namespace {

template <typename Found>
void FindInFlat(std::string_view buffer, const char* name, type_code type, Found&& found)
{
	FlatHeader header;
	if (ReadHeader(buffer.data(), buffer.size(), &header) != B_OK)
		return;
	ReadFields(buffer.data(), header, 1, nullptr, [&](const FlatField& field) {
		if (field.name != name)
			return true;
		if (field.type == type)
			found(field);
		return false;
	});
}

} // namespace

const char* FindStringInFlat(std::string_view buffer, const char* name)
{
	const char* result = nullptr;
	FindInFlat(buffer, name, B_STRING_TYPE, [&](const FlatField& field) {
		if (!field.fixedSize && field.data.size() >= 5)
			result = field.data.data() + 4;
	});
	return result;
}

int32 FindInt32InFlat(std::string_view buffer, const char* name, int32 defaultValue)
{
	int32 result = defaultValue;
	FindInFlat(buffer, name, B_INT32_TYPE, [&](const FlatField& field) {
		if (field.fixedSize && field.data.size() >= 4)
			result = int32(Read32(field.data.data()));
	});
	return result;
}

uint32 WhatOfFlat(std::string_view buffer)
{
	return buffer.size() >= kHeaderSize ? Read32(buffer.data() + 12) : 0;
}

} // namespace kit

// --- BMessage -------------------------------------------------------------

ssize_t BMessage::FlattenedSize() const
{
	return ssize_t(kit::FlattenedMessageSize(*this));
}

status_t BMessage::Flatten(std::string* out) const
{
	if (!out)
		return B_BAD_VALUE;
	return kit::FlattenMessage(*this, true, out);
}

status_t BMessage::Flatten(char* buffer, ssize_t size) const
{
	if (!buffer || size < 0)
		return B_BAD_VALUE;
	std::string flat;
	status_t status = kit::FlattenMessage(*this, true, &flat);
	if (status != B_OK)
		return status;
	if (size_t(size) < flat.size())
		return B_BUFFER_OVERFLOW;
	memcpy(buffer, flat.data(), flat.size());
	return B_OK;
}

status_t BMessage::Unflatten(const char* buffer, ssize_t size)
{
	auto fail = [this](status_t status) {
		what = 0;
		fData = std::make_unique<Private>();
		return status;
	};
	if (!buffer || size < 0)
		return fail(B_BAD_VALUE);
	FlatHeader header;
	status_t status = ReadHeader(buffer, size_t(size), &header);
	if (status != B_OK)
		return fail(status);

	auto data = std::make_unique<Private>();
	data->fields.reserve(header.fieldCount);
	if (header.fieldCount > kit::kIndexThreshold)
		data->RebuildIndex();
	int32 depth = 1;
	bool duplicate = false;
	status = ReadFields(buffer, header, 1, &depth, [&](const FlatField& field) {
		if (data->Find(field.name) >= 0) {
			duplicate = true;
			return false;
		}
		uint32 itemSize = field.fixedSize ? uint32(field.data.size() / field.count) : 0;
		kit::MessageField& added =
		        data->AddField(field.name, field.type, field.fixedSize, itemSize);
		added.count = int32(field.count);
		added.data.assign(field.data.data(), field.data.size());
		return true;
	});
	if (status == B_OK && duplicate)
		status = B_BAD_DATA;
	if (status != B_OK)
		return fail(status);

	int32 specifiers = 0;
	if (const kit::MessageField* field = data->FindField("specifiers"))
		specifiers = field->type == B_MESSAGE_TYPE ? field->count : 0;
	data->currentSpecifier = header.currentSpecifier >= 0 && header.currentSpecifier < specifiers
	                                 ? header.currentSpecifier
	                                 : -1;
	data->depth = depth;
	kit::Delivery& delivery = data->delivery;
	delivery.targetPort = header.targetPort;
	delivery.targetHandler = header.targetHandler;
	delivery.replyTeam = header.replyTeam;
	delivery.replyPort = header.replyPort;
	delivery.replyHandler = header.replyHandler;
	delivery.sourceWaiting = (header.flags & kFlagSourceWaiting) != 0;
	delivery.isReply = (header.flags & kFlagIsReply) != 0;
	what = header.what;
	fData = std::move(data);
	return B_OK;
}
