// BMessage's typed accessors: Add*, Find*, Replace* and Has* for each type
// the kit knows, in terms of AddData, FindData and ReplaceData (Message.cpp).
// How each type is laid out is documented in MessageFlatten.cpp.
#include <cstring>

#include "MessagePrivate.h"
#include "Messenger.h"
#include "Point.h"
#include "Rect.h"

namespace {

// Fetches one item through FindData and copies it out if its size is exactly that of T. The value
// is written only on success, so a caller's variable keeps its old content after any error. A null
// value is refused before the lookup.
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
	// The type code alone does not prove the length: an item marked B_INT32_TYPE but holding 2
	// bytes would make the copy below read past its end.
	if (size != sizeof(T))
		return B_BAD_DATA;
	// The bytes are copied rather than read through a cast pointer because memcpy needs no
	// alignment of the source.
	memcpy(value, data, sizeof(T));
	return B_OK;
}

} // namespace

// The closing NUL is stored as part of the value, so "abc" takes 4 bytes and FindString can hand
// the stored bytes out as a C string. The last argument, false, says that items of this field may
// differ in size.
status_t BMessage::AddString(const char* name, const char* value)
{
	if (!value)
		return B_BAD_VALUE;
	return AddData(name, B_STRING_TYPE, value, strlen(value) + 1, false);
}

// The size comes from the BString's own length, plus one for the NUL.
status_t BMessage::AddString(const char* name, const BString& value)
{
	return AddData(name, B_STRING_TYPE, value.String(), value.Length() + 1, false);
}

// The stored size is sizeof(Type), and FindFixed accepts no other size. For each type code, the
// type listed here must therefore be as wide as the one given to KIT_FIND_FIXED and
// KIT_REPLACE_FIXED.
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
	// A bool is stored as one byte holding 0 or 1, so the layout does not depend on the compiler's
	// size of bool.
	uint8 byte = value ? 1 : 0;
	return AddData(name, B_BOOL_TYPE, &byte, 1);
}

status_t BMessage::AddPointer(const char* name, const void* pointer)
{
	// Pointers are widened to 64 bits, so the item has 8 bytes even in a process whose pointers
	// have 4. FindPointer expects exactly that size.
	uint64 value = reinterpret_cast<uintptr_t>(pointer);
	return AddData(name, B_POINTER_TYPE, &value, 8);
}

status_t BMessage::AddMessenger(const char* name, BMessenger messenger)
{
	// The order is team, port, handler, 12 bytes in all, and FindMessenger reads it back in the
	// same order. Whether the target exists is not checked, so a messenger without a target can be
	// stored too.
	int32 tokens[3] = {messenger.Team(), messenger.PortToken(), messenger.HandlerToken()};
	return AddData(name, B_MESSENGER_TYPE, tokens, sizeof(tokens));
}

namespace {

// Joins the two parts of a ref, each closed by a NUL: directory "/a" and name "b" become 2 + 1 + 1
// + 1 = 5 bytes. Neither part may contain a NUL itself; AddRef and ReplaceRef check this before
// they call.
std::string RefBytes(const entry_ref& ref)
{
	std::string bytes = ref.directory;
	bytes.push_back('\0');
	bytes += ref.name;
	bytes.push_back('\0');
	return bytes;
}

// Takes apart what RefBytes built. The first NUL ends the directory, and the last byte must be the
// NUL that ends the name. The ref is written only after the checks have passed.
bool ParseRef(std::string_view bytes, entry_ref* ref)
{
	size_t split = bytes.find('\0');
	if (split == std::string_view::npos || bytes.empty() || bytes.back() != '\0')
		return false;
	// The name lies between the two NULs. For the 5 bytes of "/a" and "b", split is 2, so the name
	// starts at 3 and has 5 - 2 - 2 = 1 byte.
	std::string_view name = bytes.substr(split + 1, bytes.size() - split - 2);
	// A further NUL inside the name would mean more than two parts, which is not a ref.
	if (name.find('\0') != std::string_view::npos)
		return false;
	ref->directory.assign(bytes.data(), split);
	ref->name.assign(name);
	return true;
}

} // namespace

status_t BMessage::AddRef(const char* name, const entry_ref* ref)
{
	// A NUL inside either part would move the place where ParseRef splits the bytes, so such a ref
	// is refused here instead of being stored and misread later.
	if (!ref || ref->directory.find('\0') != std::string::npos ||
	    ref->name.find('\0') != std::string::npos)
		return B_BAD_VALUE;
	std::string bytes = RefBytes(*ref);
	return AddData(name, B_REF_TYPE, bytes.data(), bytes.size(), false);
}

// Stores a flattened snapshot of the message, so later changes to the original do not show in the
// field, and the caller keeps the original.
status_t BMessage::AddMessage(const char* name, const BMessage* message)
{
	if (!message)
		return B_BAD_VALUE;
	// depth counts the levels of messages nested inside one. The message added here will sit one
	// level further down, so its depth plus one is what must stay within the limit. The check
	// comes first, before any flattening work.
	if (message->fData->depth + 1 > B_MESSAGE_MAX_NESTING)
		return B_BAD_VALUE;
	std::string flat;
	status_t status = kit::FlattenMessage(*message, false, &flat);
	if (status != B_OK)
		return status;
	status = AddData(name, B_MESSAGE_TYPE, flat.data(), flat.size(), false);
	// This message becomes deeper only if the new value reaches further down than those before.
	// Adding one of depth 2 to a message of depth 1 raises it to 3; adding one of depth 0 to the
	// same message leaves it at 1. A failed add changes nothing.
	if (status == B_OK && message->fData->depth + 1 > fData->depth)
		fData->depth = message->fData->depth + 1;
	return status;
}

status_t BMessage::AddPoint(const char* name, BPoint point)
{
	// The coordinates are copied into a plain array so that the stored bytes are x then y,
	// whatever the layout of BPoint.
	float values[2] = {point.x, point.y};
	return AddData(name, B_POINT_TYPE, values, sizeof(values));
}

status_t BMessage::AddRect(const char* name, BRect rect)
{
	// FindRect and ReplaceRect rely on this order of left, top, right, bottom.
	float values[4] = {rect.left, rect.top, rect.right, rect.bottom};
	return AddData(name, B_RECT_TYPE, values, sizeof(values));
}

// The object describes itself: its type code, its size and whether that size is fixed all come
// from its own methods. The count is handed on to AddData unchanged.
status_t BMessage::AddFlat(const char* name, const BFlattenable* object, int32 count)
{
	if (!object)
		return B_BAD_VALUE;
	ssize_t size = object->FlattenedSize();
	// A negative size is an error code and goes back to the caller. It must be caught before it is
	// used as the length of the buffer.
	if (size < 0)
		return status_t(size);
	std::string bytes(size, '\0');
	status_t status = object->Flatten(bytes.data(), size);
	if (status != B_OK)
		return status;
	return AddData(name, object->TypeCode(), bytes.data(), size, object->IsFixedSize(), count);
}

// No copy is made: the caller gets the pointer that FindData returned and must not free it. With a
// null string the call only tells whether such a value exists.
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

// The BString receives its own copy of the text, unlike the overload that returns a pointer. It is
// left as it was when the lookup fails.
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

// Each use defines two methods, one with an index and one for the first item. Through FindFixed
// both answer B_BAD_VALUE to a null value, where FindString would treat it as a plain test for
// presence.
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
	// The item is read as a byte, not as a bool, because flattened data may hold other values than
	// 0 and 1. A byte of 2 gives true here, while copying it straight into a bool would be
	// undefined.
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
	// Reads the 8 bytes that AddPointer wrote, then narrows them to the width of a pointer in this
	// process.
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
	// The size is checked even when the caller passes no messenger, so B_OK means that a
	// well-formed value is there.
	if (size != sizeof(tokens))
		return B_BAD_DATA;
	memcpy(tokens, data, sizeof(tokens));
	// SetTo takes the tokens as they are. The target may have gone since they were stored, which
	// BMessenger::IsValid can tell.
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
	// Parsing into a local keeps the caller's ref whole when the bytes turn out to be malformed.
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
	// A null message asks only whether the field exists; the stored bytes are then not
	// unflattened, so their content is not checked.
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
	// A point is two floats, 8 bytes. Any other size is refused before the copy, which would
	// otherwise read past a shorter item.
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
	// Four floats make 16 bytes; the check guards the copy into values in the same way as in
	// FindPoint.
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

// Looks at the field directly instead of through FindData, because the object decides which types
// it accepts and may allow more than one. Errors come in a fixed order: unknown name, type not
// allowed, index out of range.
status_t BMessage::FindFlat(const char* name, int32 index, BFlattenable* object) const
{
	if (!object)
		return B_BAD_VALUE;
	const kit::MessageField* field = fData->FindField(name);
	if (!field)
		return B_NAME_NOT_FOUND;
	if (!object->AllowsTypeCode(field->type))
		return B_BAD_TYPE;
	if (index < 0 || index >= field->count)
		return B_BAD_INDEX;
	std::string_view item = field->Item(index);
	// The object receives the field's actual type, so one that accepts several can tell which it
	// is reading.
	return object->Unflatten(field->type, item.data(), ssize_t(item.size()));
}

status_t BMessage::FindFlat(const char* name, BFlattenable* object) const
{
	return FindFlat(name, 0, object);
}

// The result is either the pointer into the stored value or the caller's own default; neither is a
// copy. Every failure of the lookup gives the default, not just an absent name.
const char* BMessage::GetString(const char* name, const char* defaultValue) const
{
	const char* value;
	return FindString(name, &value) == B_OK ? value : defaultValue;
}

// Any failed lookup gives the default, so a caller that must tell an absent field from one holding
// the default value should use FindInt32. The same goes for GetBool and GetFloat.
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

// The NUL is counted in the size as in AddString, so the replaced value can still be read as a C
// string.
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

// As with the Find macro, each use defines an indexed method and one for the first item, and both
// store sizeof(Type) bytes.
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
	// The same one-byte form as in AddBool, which FindBool expects.
	uint8 byte = value ? 1 : 0;
	return ReplaceData(name, B_BOOL_TYPE, index, &byte, 1);
}

status_t BMessage::ReplaceBool(const char* name, bool value)
{
	return ReplaceBool(name, 0, value);
}

status_t BMessage::ReplacePointer(const char* name, int32 index, const void* pointer)
{
	// Widened to 8 bytes as in AddPointer; a bare 4-byte pointer would fail the size check in
	// FindPointer.
	uint64 value = reinterpret_cast<uintptr_t>(pointer);
	return ReplaceData(name, B_POINTER_TYPE, index, &value, 8);
}

status_t BMessage::ReplacePointer(const char* name, const void* pointer)
{
	return ReplacePointer(name, 0, pointer);
}

status_t BMessage::ReplaceRef(const char* name, int32 index, const entry_ref* ref)
{
	// The same rule as in AddRef: a NUL inside a part would make the stored bytes split in the
	// wrong place.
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
	// The nesting limit holds for a replacement as it does for AddMessage, or a deep message could
	// be brought in by first adding a shallow one.
	if (!message || message->fData->depth + 1 > B_MESSAGE_MAX_NESTING)
		return B_BAD_VALUE;
	std::string flat;
	status_t status = kit::FlattenMessage(*message, false, &flat);
	if (status != B_OK)
		return status;
	status = ReplaceData(name, B_MESSAGE_TYPE, index, flat.data(), flat.size());
	// depth is raised here but not lowered, so it is an upper bound: when a value of depth 2 is
	// replaced by one of depth 0, the containing message still counts as 3 deep.
	if (status == B_OK && message->fData->depth + 1 > fData->depth)
		fData->depth = message->fData->depth + 1;
	return status;
}

status_t BMessage::ReplaceMessage(const char* name, const BMessage* message)
{
	return ReplaceMessage(name, 0, message);
}

// Only the first item of the field can be replaced this way, since the index passed on is 0.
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

// Tests for an item of this type at the index through HasData, without reading or checking its
// bytes.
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
