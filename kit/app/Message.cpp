// BMessage fields: their storage, copying, information, and the untyped
// AddData, FindData, ReplaceData and RemoveData that every typed accessor
// (MessageValues.cpp) goes through. The field layout is that of the wire
// format, documented in MessageFlatten.cpp.
#include "Message.h"

#include <cstring>

#include "BlockPool.h"
#include "MessageAccess.h"
#include "MessagePrivate.h"

using kit::MessageField;

namespace {

// Keeps a message's fields in the order they were added, each packing its values into one byte
// buffer, and finds them by name. Fixed-size values lie back to back; each variable-size value is
// stored as a 4-byte length, its bytes and zero padding up to a multiple of four. The Add, Find,
// Replace and Remove calls look up the field first, check type, index and size, and only then
// touch the buffer. Small messages are searched by a linear scan. Past a threshold a hash index
// maps names to positions, and it must be kept in step with the field list.
constexpr size_t Pad4(size_t size)
{
	return (size + 3) & ~size_t(3);
}

// Copies the bytes instead of casting the pointer, so the read does not depend on alignment. The
// value is in the host's byte order, as AddData wrote it.
uint32 ReadU32(const char* at)
{
	uint32 value;
	memcpy(&value, at, 4);
	return value;
}

bool ValidName(const char* name)
{
	return name && name[0] != '\0' && strlen(name) <= kit::kMaxFieldNameLength;
}

} // namespace

// --- fields ---------------------------------------------------------------

namespace kit {

// Does no range check; callers compare the index with the field's count first. Variable-size
// fields are walked from the start, so the cost grows with the index. With items of 5 and 2 bytes,
// item 1 starts at 4 + 8 = 12.
size_t MessageField::ItemOffset(int32 index) const
{
	if (fixedSize)
		return size_t(index) * itemSize;
	size_t offset = 0;
	for (int32 i = 0; i < index; i++)
		offset += 4 + Pad4(ReadU32(data.data() + offset));
	return offset;
}

// The view points into the field's buffer and leaves out length and padding. It is good only until
// the buffer changes.
std::string_view MessageField::Item(int32 index) const
{
	size_t offset = ItemOffset(index);
	if (fixedSize)
		return std::string_view(data.data() + offset, itemSize);
	return std::string_view(data.data() + offset + 4, ReadU32(data.data() + offset));
}

// Zero means the type has no fixed size known here; AddData then asks IsKnownVariableType, and
// leaves the choice to its caller if that fails too.
uint32 FixedSizeOf(type_code type)
{
	switch (type) {
		case B_INT8_TYPE:
		case B_UINT8_TYPE:
		case B_BOOL_TYPE:
		case B_CHAR_TYPE:
			return 1;
		case B_INT16_TYPE:
		case B_UINT16_TYPE:
			return 2;
		case B_INT32_TYPE:
		case B_UINT32_TYPE:
		case B_FLOAT_TYPE:
		case B_RGB_COLOR_TYPE:
			return 4;
		case B_INT64_TYPE:
		case B_UINT64_TYPE:
		case B_DOUBLE_TYPE:
		case B_POINTER_TYPE:
		case B_POINT_TYPE:
		case B_SIZE_T_TYPE:
		case B_SSIZE_T_TYPE:
		case B_TIME_TYPE:
			return 8;
		case B_MESSENGER_TYPE:
			return 12;
		case B_RECT_TYPE:
			return 16;
		default:
			return 0;
	}
}

bool IsKnownVariableType(type_code type)
{
	return type == B_STRING_TYPE || type == B_MESSAGE_TYPE || type == B_REF_TYPE ||
	       type == B_MIME_TYPE;
}

} // namespace kit

BMessage::Private::Private(const Private& other)
    : fields(other.fields), currentSpecifier(other.currentSpecifier), depth(other.depth),
      delivery(other.delivery)
{
	// A copy keeps the address (it may answer) but does not owe the answer:
	// only the delivered original replies B_NO_REPLY when dropped.
	delivery.replyOwed = false;
	delivery.replied = false;
	delivery.answeredOnArrival = false;
	// The initializer list leaves the index out, so the copy builds its own from the copied
	// fields.
	if (other.index)
		RebuildIndex();
}

// Returns a position in the field list, or -1. Positions shift when an earlier field is removed,
// so they should not be kept.
int32 BMessage::Private::Find(std::string_view name) const
{
	if (index) {
		auto found = index->find(std::string(name));
		return found == index->end() ? -1 : found->second;
	}
	for (size_t i = 0; i < fields.size(); i++) {
		if (fields[i].name == name)
			return int32(i);
	}
	return -1;
}

MessageField* BMessage::Private::FindField(const char* name)
{
	if (!name)
		return nullptr;
	int32 i = Find(name);
	return i < 0 ? nullptr : &fields[i];
}

const MessageField* BMessage::Private::FindField(const char* name) const
{
	if (!name)
		return nullptr;
	int32 i = Find(name);
	return i < 0 ? nullptr : &fields[i];
}

// Does not look for an existing field of that name: the caller must have done so, since names are
// expected to be unique. The new field holds no value yet.
MessageField& BMessage::Private::AddField(std::string_view name, type_code type, bool fixedSize,
                                          uint32 itemSize)
{
	MessageField& field = fields.emplace_back();
	field.name = name;
	field.type = type;
	field.fixedSize = fixedSize;
	field.itemSize = itemSize;
	// An existing index only needs the new last position. Otherwise it is first built when the
	// field count goes above the threshold; at exactly the threshold, lookups still scan.
	if (index)
		index->emplace(field.name, int32(fields.size() - 1));
	else if (fields.size() > kit::kIndexThreshold)
		RebuildIndex();
	return field;
}

// Erasing moves every later field down by one, so their indexed positions would be wrong without a
// rebuild.
void BMessage::Private::RemoveField(int32 fieldIndex)
{
	fields.erase(fields.begin() + fieldIndex);
	if (index)
		RebuildIndex();
}

void BMessage::Private::RebuildIndex()
{
	index = std::make_unique<std::unordered_map<std::string, int32>>();
	index->reserve(fields.size());
	for (size_t i = 0; i < fields.size(); i++)
		index->emplace(fields[i].name, int32(i));
}

// --- life -----------------------------------------------------------------

void* BMessage::operator new(size_t size)
{
	return kit::BlockPool<sizeof(BMessage)>::Allocate(size);
}

// The destructor is virtual, so the size is that of the object really deleted. A subclass that
// inherits these operators passes its own size, not that of BMessage.
void BMessage::operator delete(void* block, size_t size)
{
	kit::BlockPool<sizeof(BMessage)>::Free(block, size);
}

void* BMessage::Private::operator new(size_t size)
{
	return kit::BlockPool<sizeof(Private)>::Allocate(size);
}

void BMessage::Private::operator delete(void* block, size_t size)
{
	kit::BlockPool<sizeof(Private)>::Free(block, size);
}

void kit::MessageAccess::ShrinkBlockPools()
{
	kit::BlockPool<sizeof(BMessage)>::Shrink();
	kit::BlockPool<sizeof(BMessage::Private)>::Shrink();
}

BMessage::BMessage() : fData(std::make_unique<Private>())
{
}

BMessage::BMessage(uint32 command) : what(command), fData(std::make_unique<Private>())
{
}

BMessage::BMessage(const BMessage& other)
    : what(other.what), fData(std::make_unique<Private>(*other.fData))
{
}

BMessage& BMessage::operator=(const BMessage& other)
{
	if (this != &other) {
		// The copy is complete before anything changes, so an exception while copying leaves this
		// message as it was. After the swap the old data is freed at the end of the block.
		auto copy = std::make_unique<Private>(*other.fData);
		// The reply duty of the message being overwritten is not passed on.
		std::swap(fData, copy);
		what = other.what;
	}
	return *this;
}

BMessage::BMessage(BMessage&& other) noexcept : what(other.what), fData(std::move(other.fData))
{
	// Methods use fData without a null check, so the moved-from message gets fresh, empty data and
	// stays usable.
	other.fData = std::make_unique<Private>();
	other.what = 0;
}

BMessage& BMessage::operator=(BMessage&& other) noexcept
{
	if (this != &other) {
		// Swapping hands this message's old contents, delivery state included, to the other
		// message, which releases them when it is destroyed.
		std::swap(fData, other.fData);
		std::swap(what, other.what);
	}
	return *this;
}

// ~BMessage is in MessageReply.cpp: a dropped message may owe an answer.

// --- information ------------------------------------------------------------

status_t BMessage::GetInfo(type_code typeRequested, int32 index, const char** nameFound,
                           type_code* typeFound, int32* countFound) const
{
	if (index < 0)
		return B_BAD_INDEX;
	int32 seen = 0;
	for (const MessageField& field : fData->fields) {
		if (typeRequested != B_ANY_TYPE && field.type != typeRequested)
			continue;
		// Counts only fields that match the type. With fields int32, string, int32, asking for
		// int32 at index 1 skips the string and finds the third field.
		if (seen++ == index) {
			if (nameFound)
				*nameFound = field.name.c_str();
			if (typeFound)
				*typeFound = field.type;
			if (countFound)
				*countFound = field.count;
			return B_OK;
		}
	}
	// B_BAD_TYPE means that no field matched at all, so an empty message gives it even for
	// B_ANY_TYPE.
	return seen == 0 ? B_BAD_TYPE : B_BAD_INDEX;
}

status_t BMessage::GetInfo(const char* name, type_code* typeFound, int32* countFound) const
{
	const MessageField* field = fData->FindField(name);
	if (!field)
		return B_NAME_NOT_FOUND;
	if (typeFound)
		*typeFound = field->type;
	if (countFound)
		*countFound = field->count;
	return B_OK;
}

status_t BMessage::GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const
{
	const MessageField* field = fData->FindField(name);
	if (!field)
		return B_NAME_NOT_FOUND;
	if (typeFound)
		*typeFound = field->type;
	if (fixedSize)
		*fixedSize = field->fixedSize;
	return B_OK;
}

int32 BMessage::CountNames(type_code type) const
{
	if (type == B_ANY_TYPE)
		return int32(fData->fields.size());
	int32 count = 0;
	for (const MessageField& field : fData->fields)
		count += field.type == type;
	return count;
}

bool BMessage::IsEmpty() const
{
	return fData->fields.empty();
}

// The order of fields does not matter, but the order of values within a field does. With equal
// field counts and unique names, looking up one side in the other is enough. Values are compared
// as raw bytes, so 0.0 and -0.0 differ.
bool BMessage::HasSameData(const BMessage& other) const
{
	if (what != other.what || fData->fields.size() != other.fData->fields.size())
		return false;
	for (const MessageField& field : fData->fields) {
		const MessageField* match = other.fData->FindField(field.name.c_str());
		if (!match || match->type != field.type || match->count != field.count ||
		    match->data != field.data)
			return false;
	}
	return true;
}

status_t BMessage::Rename(const char* oldName, const char* newName)
{
	if (!ValidName(newName))
		return B_BAD_VALUE;
	MessageField* field = fData->FindField(oldName);
	if (!field)
		return B_NAME_NOT_FOUND;
	// A name already in use is refused, which includes renaming a field to its present name.
	if (fData->FindField(newName))
		return B_BAD_VALUE;
	field->name = newName;
	// The index holds its own copies of the names as keys, so the old key has to go.
	if (fData->index)
		fData->RebuildIndex();
	return B_OK;
}

bool BMessage::IsSystem() const
{
	// The first character of a four-character code sits in the top byte; the shift brings it down
	// for the comparison.
	return (what >> 24) == '_';
}

// --- adding ---------------------------------------------------------------

status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
                           bool isFixedSize, int32 /*count*/)
{
	// Null data is accepted only with zero bytes. B_ANY_TYPE is the wildcard for lookups, so it
	// cannot be the type of a stored value. The size limit also keeps the later casts to uint32
	// exact.
	if (!ValidName(name) || numBytes < 0 || (numBytes > 0 && !data) ||
	    numBytes > B_MESSAGE_MAX_FLATTENED_SIZE || type == B_ANY_TYPE)
		return B_BAD_VALUE;
	// Known types have one layout whatever the caller says.
	uint32 fixed = kit::FixedSizeOf(type);
	if (fixed) {
		if (uint32(numBytes) != fixed)
			return B_BAD_VALUE;
		isFixedSize = true;
	} else if (kit::IsKnownVariableType(type)) {
		isFixedSize = false;
	}
	// Empty values can exist only in variable-size fields, where the length prefix still marks
	// them.
	if (isFixedSize && numBytes == 0)
		return B_BAD_VALUE;

	MessageField* field = fData->FindField(name);
	if (field) {
		if (field->type != type)
			return B_BAD_TYPE;
		// An existing field keeps the layout it was created with; from here on the caller's
		// isFixedSize no longer counts.
		if (field->fixedSize && uint32(numBytes) != field->itemSize)
			return B_BAD_VALUE;
	} else {
		// The field is created only after the checks above, so a refused value leaves no empty
		// field behind.
		field = &fData->AddField(name, type, isFixedSize, isFixedSize ? uint32(numBytes) : 0);
	}
	const char* bytes = static_cast<const char*>(data);
	if (field->fixedSize) {
		field->data.append(bytes, numBytes);
	} else {
		uint32 size = uint32(numBytes);
		field->data.append(reinterpret_cast<const char*>(&size), 4);
		field->data.append(bytes, numBytes);
		// A 5-byte value takes 4 bytes of length, 5 of data and 3 of padding, 12 in all.
		// ItemOffset relies on this same rounding to step over it.
		field->data.append(Pad4(numBytes) - numBytes, '\0');
	}
	field->count++;
	return B_OK;
}

// --- removing ---------------------------------------------------------------

status_t BMessage::RemoveData(const char* name, int32 index)
{
	int32 fieldIndex = name ? fData->Find(name) : -1;
	if (fieldIndex < 0)
		return B_NAME_NOT_FOUND;
	MessageField& field = fData->fields[fieldIndex];
	if (index < 0 || index >= field.count)
		return B_BAD_INDEX;
	// Removing the last value removes the field, so later lookups report B_NAME_NOT_FOUND and the
	// name may be added again with another type.
	if (field.count == 1) {
		fData->RemoveField(fieldIndex);
		return B_OK;
	}
	size_t from = field.ItemOffset(index);
	// The last item has no successor, so it ends where the buffer ends. The range covers length
	// prefix and padding too.
	size_t to = index + 1 < field.count ? field.ItemOffset(index + 1) : field.data.size();
	field.data.erase(from, to - from);
	field.count--;
	return B_OK;
}

status_t BMessage::RemoveName(const char* name)
{
	int32 fieldIndex = name ? fData->Find(name) : -1;
	if (fieldIndex < 0)
		return B_NAME_NOT_FOUND;
	fData->RemoveField(fieldIndex);
	return B_OK;
}

// Clears the fields and the specifier state, but keeps `what` and the delivery information.
status_t BMessage::MakeEmpty()
{
	fData->fields.clear();
	fData->index.reset();
	fData->currentSpecifier = -1;
	fData->depth = 1;
	return B_OK;
}

// --- finding --------------------------------------------------------------

status_t BMessage::FindData(const char* name, type_code type, int32 index, const void** data,
                            ssize_t* numBytes) const
{
	const MessageField* field = fData->FindField(name);
	if (!field)
		return B_NAME_NOT_FOUND;
	if (type != B_ANY_TYPE && field->type != type)
		return B_BAD_TYPE;
	if (index < 0 || index >= field->count)
		return B_BAD_INDEX;
	// The caller gets a pointer into the message, not a copy. It must not be used after the field
	// is changed or removed, or the message destroyed.
	std::string_view item = field->Item(index);
	if (data)
		*data = item.data();
	if (numBytes)
		*numBytes = ssize_t(item.size());
	return B_OK;
}

status_t BMessage::FindData(const char* name, type_code type, const void** data,
                            ssize_t* numBytes) const
{
	return FindData(name, type, 0, data, numBytes);
}

// --- replacing --------------------------------------------------------------

status_t BMessage::ReplaceData(const char* name, type_code type, int32 index, const void* data,
                               ssize_t numBytes)
{
	MessageField* field = fData->FindField(name);
	if (!field)
		return B_NAME_NOT_FOUND;
	// Unlike in FindData, B_ANY_TYPE is no wildcard here: the exact type is required.
	if (field->type != type)
		return B_BAD_TYPE;
	if (index < 0 || index >= field->count)
		return B_BAD_INDEX;
	if (numBytes < 0 || (numBytes > 0 && !data) || numBytes > B_MESSAGE_MAX_FLATTENED_SIZE)
		return B_BAD_VALUE;
	const char* bytes = static_cast<const char*>(data);
	size_t from = field->ItemOffset(index);
	if (field->fixedSize) {
		if (uint32(numBytes) != field->itemSize)
			return B_BAD_VALUE;
		field->data.replace(from, numBytes, bytes, numBytes);
		return B_OK;
	}
	size_t to = index + 1 < field->count ? field->ItemOffset(index + 1) : field->data.size();
	// The whole new record is built before the buffer changes, so the data may even point into
	// this same field. Replacing a 5-byte value by a 2-byte one shrinks the record from 12 to 8
	// bytes, and later items move down by 4.
	std::string item;
	uint32 size = uint32(numBytes);
	item.append(reinterpret_cast<const char*>(&size), 4);
	item.append(bytes, numBytes);
	item.append(Pad4(numBytes) - numBytes, '\0');
	field->data.replace(from, to - from, item);
	return B_OK;
}

status_t BMessage::ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes)
{
	return ReplaceData(name, type, 0, data, numBytes);
}

// --- presence -------------------------------------------------------------

bool BMessage::HasData(const char* name, type_code type, int32 index) const
{
	// FindData skips null output pointers, so this runs just its checks on name, type and index.
	return FindData(name, type, index, NULL, NULL) == B_OK;
}
