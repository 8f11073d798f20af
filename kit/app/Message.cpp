// BMessage fields: adding, finding, replacing and removing typed values.
// The wire format and the field layout are documented in MessageFlatten.cpp.
#include "Message.h"

#include <cstring>

#include "BlockPool.h"
#include "MessagePrivate.h"
#include "Messenger.h"
#include "Point.h"
#include "Rect.h"

using kit::MessageField;

namespace {

constexpr size_t Pad4(size_t size)
{
	return (size + 3) & ~size_t(3);
}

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

template <typename T>
status_t FindFixed(const BMessage& message, const char* name, type_code type, int32 index, T* value)
{
	if (!value)
		return B_BAD_VALUE;
	const void* data;
	ssize_t size;
	status_t status = message.FindData(name, type, index, &data, &size);
	if (status != B_OK)
		return status;
	if (size != sizeof(T))
		return B_BAD_DATA;
	memcpy(value, data, sizeof(T));
	return B_OK;
}

} // namespace

// --- fields ---------------------------------------------------------------

namespace kit {

size_t MessageField::ItemOffset(int32 index) const
{
	if (fixedSize)
		return size_t(index) * itemSize;
	size_t offset = 0;
	for (int32 i = 0; i < index; i++)
		offset += 4 + Pad4(ReadU32(data.data() + offset));
	return offset;
}

std::string_view MessageField::Item(int32 index) const
{
	size_t offset = ItemOffset(index);
	if (fixedSize)
		return std::string_view(data.data() + offset, itemSize);
	return std::string_view(data.data() + offset + 4, ReadU32(data.data() + offset));
}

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
	if (other.index)
		RebuildIndex();
}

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

MessageField& BMessage::Private::AddField(std::string_view name, type_code type, bool fixedSize,
                                          uint32 itemSize)
{
	MessageField& field = fields.emplace_back();
	field.name = name;
	field.type = type;
	field.fixedSize = fixedSize;
	field.itemSize = itemSize;
	if (index)
		index->emplace(field.name, int32(fields.size() - 1));
	else if (fields.size() > kit::kIndexThreshold)
		RebuildIndex();
	return field;
}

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
		auto copy = std::make_unique<Private>(*other.fData);
		// The reply duty of the message being overwritten is not passed on.
		std::swap(fData, copy);
		what = other.what;
	}
	return *this;
}

BMessage::BMessage(BMessage&& other) noexcept : what(other.what), fData(std::move(other.fData))
{
	other.fData = std::make_unique<Private>();
	other.what = 0;
}

BMessage& BMessage::operator=(BMessage&& other) noexcept
{
	if (this != &other) {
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
	if (fData->FindField(newName))
		return B_BAD_VALUE;
	field->name = newName;
	if (fData->index)
		fData->RebuildIndex();
	return B_OK;
}

bool BMessage::IsSystem() const
{
	return (what >> 24) == '_';
}

// --- adding ---------------------------------------------------------------

status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
                           bool isFixedSize, int32 /*count*/)
{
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
	if (isFixedSize && numBytes == 0)
		return B_BAD_VALUE;

	MessageField* field = fData->FindField(name);
	if (field) {
		if (field->type != type)
			return B_BAD_TYPE;
		if (field->fixedSize && uint32(numBytes) != field->itemSize)
			return B_BAD_VALUE;
	} else {
		field = &fData->AddField(name, type, isFixedSize, isFixedSize ? uint32(numBytes) : 0);
	}
	const char* bytes = static_cast<const char*>(data);
	if (field->fixedSize) {
		field->data.append(bytes, numBytes);
	} else {
		uint32 size = uint32(numBytes);
		field->data.append(reinterpret_cast<const char*>(&size), 4);
		field->data.append(bytes, numBytes);
		field->data.append(Pad4(numBytes) - numBytes, '\0');
	}
	field->count++;
	return B_OK;
}

status_t BMessage::AddString(const char* name, const char* value)
{
	if (!value)
		return B_BAD_VALUE;
	return AddData(name, B_STRING_TYPE, value, strlen(value) + 1, false);
}

status_t BMessage::AddString(const char* name, const BString& value)
{
	return AddData(name, B_STRING_TYPE, value.String(), value.Length() + 1, false);
}

#define KIT_ADD_FIXED(Name, Type, Code)                                                            \
	status_t BMessage::Add##Name(const char* name, Type value)                                     \
	{                                                                                              \
		return AddData(name, Code, &value, sizeof(value));                                         \
	}

KIT_ADD_FIXED(Int8, int8, B_INT8_TYPE)
KIT_ADD_FIXED(UInt8, uint8, B_UINT8_TYPE)
KIT_ADD_FIXED(Int16, int16, B_INT16_TYPE)
KIT_ADD_FIXED(UInt16, uint16, B_UINT16_TYPE)
KIT_ADD_FIXED(Int32, int32, B_INT32_TYPE)
KIT_ADD_FIXED(UInt32, uint32, B_UINT32_TYPE)
KIT_ADD_FIXED(Int64, int64, B_INT64_TYPE)
KIT_ADD_FIXED(UInt64, uint64, B_UINT64_TYPE)
KIT_ADD_FIXED(Float, float, B_FLOAT_TYPE)
KIT_ADD_FIXED(Double, double, B_DOUBLE_TYPE)

status_t BMessage::AddBool(const char* name, bool value)
{
	uint8 byte = value ? 1 : 0;
	return AddData(name, B_BOOL_TYPE, &byte, 1);
}

status_t BMessage::AddPointer(const char* name, const void* pointer)
{
	uint64 value = reinterpret_cast<uintptr_t>(pointer);
	return AddData(name, B_POINTER_TYPE, &value, 8);
}

status_t BMessage::AddMessenger(const char* name, BMessenger messenger)
{
	int32 tokens[3] = {messenger.Team(), messenger.PortToken(), messenger.HandlerToken()};
	return AddData(name, B_MESSENGER_TYPE, tokens, sizeof(tokens));
}

namespace {

std::string RefBytes(const entry_ref& ref)
{
	std::string bytes = ref.directory;
	bytes.push_back('\0');
	bytes += ref.name;
	bytes.push_back('\0');
	return bytes;
}

bool ParseRef(std::string_view bytes, entry_ref* ref)
{
	size_t split = bytes.find('\0');
	if (split == std::string_view::npos || bytes.empty() || bytes.back() != '\0')
		return false;
	std::string_view name = bytes.substr(split + 1, bytes.size() - split - 2);
	if (name.find('\0') != std::string_view::npos)
		return false;
	ref->directory.assign(bytes.data(), split);
	ref->name.assign(name);
	return true;
}

} // namespace

status_t BMessage::AddRef(const char* name, const entry_ref* ref)
{
	if (!ref || ref->directory.find('\0') != std::string::npos ||
	    ref->name.find('\0') != std::string::npos)
		return B_BAD_VALUE;
	std::string bytes = RefBytes(*ref);
	return AddData(name, B_REF_TYPE, bytes.data(), bytes.size(), false);
}

status_t BMessage::AddMessage(const char* name, const BMessage* message)
{
	if (!message)
		return B_BAD_VALUE;
	if (message->fData->depth + 1 > B_MESSAGE_MAX_NESTING)
		return B_BAD_VALUE;
	std::string flat;
	status_t status = kit::FlattenMessage(*message, false, &flat);
	if (status != B_OK)
		return status;
	status = AddData(name, B_MESSAGE_TYPE, flat.data(), flat.size(), false);
	if (status == B_OK && message->fData->depth + 1 > fData->depth)
		fData->depth = message->fData->depth + 1;
	return status;
}

status_t BMessage::AddPoint(const char* name, BPoint point)
{
	float values[2] = {point.x, point.y};
	return AddData(name, B_POINT_TYPE, values, sizeof(values));
}

status_t BMessage::AddRect(const char* name, BRect rect)
{
	float values[4] = {rect.left, rect.top, rect.right, rect.bottom};
	return AddData(name, B_RECT_TYPE, values, sizeof(values));
}

status_t BMessage::AddFlat(const char* name, const BFlattenable* object, int32 count)
{
	if (!object)
		return B_BAD_VALUE;
	ssize_t size = object->FlattenedSize();
	if (size < 0)
		return status_t(size);
	std::string bytes(size, '\0');
	status_t status = object->Flatten(bytes.data(), size);
	if (status != B_OK)
		return status;
	return AddData(name, object->TypeCode(), bytes.data(), size, object->IsFixedSize(), count);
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
	if (field.count == 1) {
		fData->RemoveField(fieldIndex);
		return B_OK;
	}
	size_t from = field.ItemOffset(index);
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

status_t BMessage::FindString(const char* name, int32 index, const char** string) const
{
	const void* data;
	status_t status = FindData(name, B_STRING_TYPE, index, &data, NULL);
	if (status == B_OK && string)
		*string = static_cast<const char*>(data);
	return status;
}

status_t BMessage::FindString(const char* name, const char** string) const
{
	return FindString(name, 0, string);
}

status_t BMessage::FindString(const char* name, int32 index, BString* string) const
{
	const char* value;
	status_t status = FindString(name, index, &value);
	if (status == B_OK && string)
		string->SetTo(value);
	return status;
}

status_t BMessage::FindString(const char* name, BString* string) const
{
	return FindString(name, 0, string);
}

#define KIT_FIND_FIXED(Name, Type, Code)                                                           \
	status_t BMessage::Find##Name(const char* name, int32 index, Type* value) const                \
	{                                                                                              \
		return FindFixed(*this, name, Code, index, value);                                         \
	}                                                                                              \
	status_t BMessage::Find##Name(const char* name, Type* value) const                             \
	{                                                                                              \
		return FindFixed(*this, name, Code, 0, value);                                             \
	}

KIT_FIND_FIXED(Int8, int8, B_INT8_TYPE)
KIT_FIND_FIXED(UInt8, uint8, B_UINT8_TYPE)
KIT_FIND_FIXED(Int16, int16, B_INT16_TYPE)
KIT_FIND_FIXED(UInt16, uint16, B_UINT16_TYPE)
KIT_FIND_FIXED(Int32, int32, B_INT32_TYPE)
KIT_FIND_FIXED(UInt32, uint32, B_UINT32_TYPE)
KIT_FIND_FIXED(Int64, int64, B_INT64_TYPE)
KIT_FIND_FIXED(UInt64, uint64, B_UINT64_TYPE)
KIT_FIND_FIXED(Float, float, B_FLOAT_TYPE)
KIT_FIND_FIXED(Double, double, B_DOUBLE_TYPE)

status_t BMessage::FindBool(const char* name, int32 index, bool* value) const
{
	uint8 byte;
	status_t status = FindFixed(*this, name, B_BOOL_TYPE, index, &byte);
	if (status == B_OK && value)
		*value = byte != 0;
	return status;
}

status_t BMessage::FindBool(const char* name, bool* value) const
{
	return FindBool(name, 0, value);
}

status_t BMessage::FindPointer(const char* name, int32 index, void** pointer) const
{
	uint64 value;
	status_t status = FindFixed(*this, name, B_POINTER_TYPE, index, &value);
	if (status == B_OK && pointer)
		*pointer = reinterpret_cast<void*>(uintptr_t(value));
	return status;
}

status_t BMessage::FindPointer(const char* name, void** pointer) const
{
	return FindPointer(name, 0, pointer);
}

status_t BMessage::FindMessenger(const char* name, int32 index, BMessenger* messenger) const
{
	int32 tokens[3];
	const void* data;
	ssize_t size;
	status_t status = FindData(name, B_MESSENGER_TYPE, index, &data, &size);
	if (status != B_OK)
		return status;
	if (size != sizeof(tokens))
		return B_BAD_DATA;
	memcpy(tokens, data, sizeof(tokens));
	if (messenger)
		messenger->SetTo(tokens[0], tokens[1], tokens[2]);
	return B_OK;
}

status_t BMessage::FindMessenger(const char* name, BMessenger* messenger) const
{
	return FindMessenger(name, 0, messenger);
}

status_t BMessage::FindRef(const char* name, int32 index, entry_ref* ref) const
{
	const void* data;
	ssize_t size;
	status_t status = FindData(name, B_REF_TYPE, index, &data, &size);
	if (status != B_OK)
		return status;
	entry_ref found;
	if (!ParseRef(std::string_view(static_cast<const char*>(data), size), &found))
		return B_BAD_DATA;
	if (ref)
		*ref = std::move(found);
	return B_OK;
}

status_t BMessage::FindRef(const char* name, entry_ref* ref) const
{
	return FindRef(name, 0, ref);
}

status_t BMessage::FindMessage(const char* name, int32 index, BMessage* message) const
{
	const void* data;
	ssize_t size;
	status_t status = FindData(name, B_MESSAGE_TYPE, index, &data, &size);
	if (status != B_OK || !message)
		return status;
	return message->Unflatten(static_cast<const char*>(data), size);
}

status_t BMessage::FindMessage(const char* name, BMessage* message) const
{
	return FindMessage(name, 0, message);
}

status_t BMessage::FindPoint(const char* name, int32 index, BPoint* point) const
{
	float values[2];
	const void* data;
	ssize_t size;
	status_t status = FindData(name, B_POINT_TYPE, index, &data, &size);
	if (status != B_OK)
		return status;
	if (size != sizeof(values))
		return B_BAD_DATA;
	memcpy(values, data, sizeof(values));
	if (point)
		point->Set(values[0], values[1]);
	return B_OK;
}

status_t BMessage::FindPoint(const char* name, BPoint* point) const
{
	return FindPoint(name, 0, point);
}

status_t BMessage::FindRect(const char* name, int32 index, BRect* rect) const
{
	float values[4];
	const void* data;
	ssize_t size;
	status_t status = FindData(name, B_RECT_TYPE, index, &data, &size);
	if (status != B_OK)
		return status;
	if (size != sizeof(values))
		return B_BAD_DATA;
	memcpy(values, data, sizeof(values));
	if (rect)
		rect->Set(values[0], values[1], values[2], values[3]);
	return B_OK;
}

status_t BMessage::FindRect(const char* name, BRect* rect) const
{
	return FindRect(name, 0, rect);
}

status_t BMessage::FindFlat(const char* name, int32 index, BFlattenable* object) const
{
	if (!object)
		return B_BAD_VALUE;
	const MessageField* field = fData->FindField(name);
	if (!field)
		return B_NAME_NOT_FOUND;
	if (!object->AllowsTypeCode(field->type))
		return B_BAD_TYPE;
	if (index < 0 || index >= field->count)
		return B_BAD_INDEX;
	std::string_view item = field->Item(index);
	return object->Unflatten(field->type, item.data(), ssize_t(item.size()));
}

status_t BMessage::FindFlat(const char* name, BFlattenable* object) const
{
	return FindFlat(name, 0, object);
}

const char* BMessage::GetString(const char* name, const char* defaultValue) const
{
	const char* value;
	return FindString(name, &value) == B_OK ? value : defaultValue;
}

int32 BMessage::GetInt32(const char* name, int32 defaultValue) const
{
	int32 value;
	return FindInt32(name, &value) == B_OK ? value : defaultValue;
}

bool BMessage::GetBool(const char* name, bool defaultValue) const
{
	bool value;
	return FindBool(name, &value) == B_OK ? value : defaultValue;
}

float BMessage::GetFloat(const char* name, float defaultValue) const
{
	float value;
	return FindFloat(name, &value) == B_OK ? value : defaultValue;
}

// --- replacing --------------------------------------------------------------

status_t BMessage::ReplaceData(const char* name, type_code type, int32 index, const void* data,
                               ssize_t numBytes)
{
	MessageField* field = fData->FindField(name);
	if (!field)
		return B_NAME_NOT_FOUND;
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

status_t BMessage::ReplaceString(const char* name, int32 index, const char* value)
{
	if (!value)
		return B_BAD_VALUE;
	return ReplaceData(name, B_STRING_TYPE, index, value, strlen(value) + 1);
}

status_t BMessage::ReplaceString(const char* name, const char* value)
{
	return ReplaceString(name, 0, value);
}

status_t BMessage::ReplaceString(const char* name, const BString& value)
{
	return ReplaceString(name, 0, value.String());
}

#define KIT_REPLACE_FIXED(Name, Type, Code)                                                        \
	status_t BMessage::Replace##Name(const char* name, int32 index, Type value)                    \
	{                                                                                              \
		return ReplaceData(name, Code, index, &value, sizeof(value));                              \
	}                                                                                              \
	status_t BMessage::Replace##Name(const char* name, Type value)                                 \
	{                                                                                              \
		return ReplaceData(name, Code, 0, &value, sizeof(value));                                  \
	}

KIT_REPLACE_FIXED(Int8, int8, B_INT8_TYPE)
KIT_REPLACE_FIXED(Int16, int16, B_INT16_TYPE)
KIT_REPLACE_FIXED(Int32, int32, B_INT32_TYPE)
KIT_REPLACE_FIXED(Int64, int64, B_INT64_TYPE)
KIT_REPLACE_FIXED(Float, float, B_FLOAT_TYPE)
KIT_REPLACE_FIXED(Double, double, B_DOUBLE_TYPE)

status_t BMessage::ReplaceBool(const char* name, int32 index, bool value)
{
	uint8 byte = value ? 1 : 0;
	return ReplaceData(name, B_BOOL_TYPE, index, &byte, 1);
}

status_t BMessage::ReplaceBool(const char* name, bool value)
{
	return ReplaceBool(name, 0, value);
}

status_t BMessage::ReplacePointer(const char* name, int32 index, const void* pointer)
{
	uint64 value = reinterpret_cast<uintptr_t>(pointer);
	return ReplaceData(name, B_POINTER_TYPE, index, &value, 8);
}

status_t BMessage::ReplacePointer(const char* name, const void* pointer)
{
	return ReplacePointer(name, 0, pointer);
}

status_t BMessage::ReplaceRef(const char* name, int32 index, const entry_ref* ref)
{
	if (!ref || ref->directory.find('\0') != std::string::npos ||
	    ref->name.find('\0') != std::string::npos)
		return B_BAD_VALUE;
	std::string bytes = RefBytes(*ref);
	return ReplaceData(name, B_REF_TYPE, index, bytes.data(), bytes.size());
}

status_t BMessage::ReplaceRef(const char* name, const entry_ref* ref)
{
	return ReplaceRef(name, 0, ref);
}

status_t BMessage::ReplaceMessage(const char* name, int32 index, const BMessage* message)
{
	if (!message || message->fData->depth + 1 > B_MESSAGE_MAX_NESTING)
		return B_BAD_VALUE;
	std::string flat;
	status_t status = kit::FlattenMessage(*message, false, &flat);
	if (status != B_OK)
		return status;
	status = ReplaceData(name, B_MESSAGE_TYPE, index, flat.data(), flat.size());
	if (status == B_OK && message->fData->depth + 1 > fData->depth)
		fData->depth = message->fData->depth + 1;
	return status;
}

status_t BMessage::ReplaceMessage(const char* name, const BMessage* message)
{
	return ReplaceMessage(name, 0, message);
}

status_t BMessage::ReplacePoint(const char* name, BPoint point)
{
	float values[2] = {point.x, point.y};
	return ReplaceData(name, B_POINT_TYPE, 0, values, sizeof(values));
}

status_t BMessage::ReplaceRect(const char* name, BRect rect)
{
	float values[4] = {rect.left, rect.top, rect.right, rect.bottom};
	return ReplaceData(name, B_RECT_TYPE, 0, values, sizeof(values));
}

// --- presence -------------------------------------------------------------

bool BMessage::HasData(const char* name, type_code type, int32 index) const
{
	return FindData(name, type, index, NULL, NULL) == B_OK;
}

#define KIT_HAS(Name, Code)                                                                        \
	bool BMessage::Has##Name(const char* name, int32 index) const                                  \
	{                                                                                              \
		return HasData(name, Code, index);                                                         \
	}

KIT_HAS(String, B_STRING_TYPE)
KIT_HAS(Int8, B_INT8_TYPE)
KIT_HAS(Int16, B_INT16_TYPE)
KIT_HAS(Int32, B_INT32_TYPE)
KIT_HAS(Int64, B_INT64_TYPE)
KIT_HAS(Bool, B_BOOL_TYPE)
KIT_HAS(Float, B_FLOAT_TYPE)
KIT_HAS(Double, B_DOUBLE_TYPE)
KIT_HAS(Pointer, B_POINTER_TYPE)
KIT_HAS(Messenger, B_MESSENGER_TYPE)
KIT_HAS(Ref, B_REF_TYPE)
KIT_HAS(Message, B_MESSAGE_TYPE)
KIT_HAS(Point, B_POINT_TYPE)
KIT_HAS(Rect, B_RECT_TYPE)
