// BMessage: a command code (`what`) and named fields, each field a list of
// values of one type code. Messages are values: copy them freely. A message
// being handled belongs to the looper that handles it; handlers that want to
// keep it make a copy.
//
// A message also carries the kit's delivery information: its return address
// (where SendReply goes), whether the sender waits for that reply, and
// whether the message is itself a reply. Loopers and messengers fill these
// in; programs only read them.
//
// Flatten/Unflatten use the kit's own wire format (Message.cpp documents it
// byte by byte). Bytes from outside are untrusted: Unflatten checks every
// size and fails cleanly, leaving the message empty.
#pragma once

#include <memory>
#include <string>

#include "AppDefs.h"
#include "EntryRef.h"
#include "Flattenable.h"
#include "String.h"
#include "SupportDefs.h"
#include "TypeConstants.h"

class BHandler;
class BMessenger;
class BPoint;
class BRect;

namespace kit {
struct MessageAccess;
}

// Limits on messages from outside (see Message.cpp).
enum {
	B_MESSAGE_MAX_FLATTENED_SIZE = 64 * 1024 * 1024,  // bytes
	B_MESSAGE_MAX_NESTING = 64,                       // levels of nested messages
};

class BMessage {
public:
	uint32 what = 0;

	BMessage();
	explicit BMessage(uint32 command);
	BMessage(const BMessage& other);
	BMessage& operator=(const BMessage& other);
	BMessage(BMessage&& other) noexcept;
	BMessage& operator=(BMessage&& other) noexcept;
	virtual ~BMessage();

	// kit: messages come from a pool (they are made and freed by the
	// million, often in different threads).
	static void* operator new(size_t size);
	static void operator delete(void* block, size_t size);

	// Field information. GetInfo by type and index walks the fields of that
	// type (B_ANY_TYPE: all fields) in the order they were added.
	status_t GetInfo(type_code typeRequested, int32 index, const char** nameFound,
		type_code* typeFound, int32* countFound = NULL) const;
	status_t GetInfo(const char* name, type_code* typeFound, int32* countFound = NULL) const;
	status_t GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const;
	int32 CountNames(type_code type) const;
	bool IsEmpty() const;
	bool HasSameData(const BMessage& other) const;  // same what, fields and values

	// Dumps `what` and every field with its type and values to standard
	// output; nested messages are indented. The format is stable.
	void PrintToStream() const;
	// The same text as PrintToStream writes.
	std::string ToString() const;

	status_t Rename(const char* oldName, const char* newName);

	// Delivery.
	bool IsSystem() const;            // `what` starts with '_'
	bool IsReply() const;             // delivered as a reply to another message
	bool WasDelivered() const;        // came through a looper's queue
	bool IsSourceWaiting() const;     // the sender waits for a reply
	bool IsSourceRemote() const;      // the sender is another process
	BMessenger ReturnAddress() const; // where SendReply goes
	const BMessage* Previous() const; // the message this one replies to (NULL)

	// Replies go to the return address. A message with no return address is
	// answered to the application (be_app_messenger). A message can be
	// answered once; further replies fail with B_DUPLICATE_REPLY.
	status_t SendReply(uint32 command, BHandler* replyTo = NULL);
	status_t SendReply(BMessage* reply, BHandler* replyTo = NULL,
		bigtime_t timeout = B_INFINITE_TIMEOUT);
	status_t SendReply(BMessage* reply, BMessenger replyTo, bigtime_t timeout = B_INFINITE_TIMEOUT);
	status_t SendReply(uint32 command, BMessage* replyToReply);
	status_t SendReply(BMessage* reply, BMessage* replyToReply,
		bigtime_t sendTimeout = B_INFINITE_TIMEOUT, bigtime_t replyTimeout = B_INFINITE_TIMEOUT);

	// Flattening.
	ssize_t FlattenedSize() const;
	status_t Flatten(char* buffer, ssize_t size) const;
	status_t Flatten(std::string* out) const;
	// Untrusted input: `size` is the number of bytes available. On any error
	// the message is left empty (what 0, no fields).
	status_t Unflatten(const char* buffer, ssize_t size);

	// Specifiers. Stored in the field "specifiers", innermost first; the
	// current specifier is the last one added until PopSpecifier.
	status_t AddSpecifier(const char* property);
	status_t AddSpecifier(const char* property, int32 index);
	status_t AddSpecifier(const char* property, int32 index, int32 range);
	status_t AddSpecifier(const char* property, const char* name);
	status_t AddSpecifier(const BMessage* specifier);
	status_t SetCurrentSpecifier(int32 index);
	status_t GetCurrentSpecifier(int32* index, BMessage* specifier = NULL, int32* what = NULL,
		const char** property = NULL) const;
	bool HasSpecifiers() const;
	status_t PopSpecifier();

	// Adding. Adding to a name that holds another type fails (B_BAD_TYPE).
	status_t AddString(const char* name, const char* value);
	status_t AddString(const char* name, const BString& value);
	status_t AddInt8(const char* name, int8 value);
	status_t AddUInt8(const char* name, uint8 value);
	status_t AddInt16(const char* name, int16 value);
	status_t AddUInt16(const char* name, uint16 value);
	status_t AddInt32(const char* name, int32 value);
	status_t AddUInt32(const char* name, uint32 value);
	status_t AddInt64(const char* name, int64 value);
	status_t AddUInt64(const char* name, uint64 value);
	status_t AddBool(const char* name, bool value);
	status_t AddFloat(const char* name, float value);
	status_t AddDouble(const char* name, double value);
	status_t AddPointer(const char* name, const void* pointer);
	status_t AddMessenger(const char* name, BMessenger messenger);
	status_t AddRef(const char* name, const entry_ref* ref);
	status_t AddMessage(const char* name, const BMessage* message);
	status_t AddPoint(const char* name, BPoint point);
	status_t AddRect(const char* name, BRect rect);
	status_t AddFlat(const char* name, const BFlattenable* object, int32 count = 1);
	status_t AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
		bool isFixedSize = true, int32 count = 1);

	// Removing.
	status_t RemoveData(const char* name, int32 index = 0);
	status_t RemoveName(const char* name);
	status_t MakeEmpty();

	// Finding. A value of another type than asked for counts as absent
	// (B_NAME_NOT_FOUND for a missing name, B_BAD_TYPE for a wrong type,
	// B_BAD_INDEX past the last value).
	status_t FindString(const char* name, const char** string) const;
	status_t FindString(const char* name, int32 index, const char** string) const;
	status_t FindString(const char* name, BString* string) const;
	status_t FindString(const char* name, int32 index, BString* string) const;
	status_t FindInt8(const char* name, int8* value) const;
	status_t FindInt8(const char* name, int32 index, int8* value) const;
	status_t FindUInt8(const char* name, uint8* value) const;
	status_t FindUInt8(const char* name, int32 index, uint8* value) const;
	status_t FindInt16(const char* name, int16* value) const;
	status_t FindInt16(const char* name, int32 index, int16* value) const;
	status_t FindUInt16(const char* name, uint16* value) const;
	status_t FindUInt16(const char* name, int32 index, uint16* value) const;
	status_t FindInt32(const char* name, int32* value) const;
	status_t FindInt32(const char* name, int32 index, int32* value) const;
	status_t FindUInt32(const char* name, uint32* value) const;
	status_t FindUInt32(const char* name, int32 index, uint32* value) const;
	status_t FindInt64(const char* name, int64* value) const;
	status_t FindInt64(const char* name, int32 index, int64* value) const;
	status_t FindUInt64(const char* name, uint64* value) const;
	status_t FindUInt64(const char* name, int32 index, uint64* value) const;
	status_t FindBool(const char* name, bool* value) const;
	status_t FindBool(const char* name, int32 index, bool* value) const;
	status_t FindFloat(const char* name, float* value) const;
	status_t FindFloat(const char* name, int32 index, float* value) const;
	status_t FindDouble(const char* name, double* value) const;
	status_t FindDouble(const char* name, int32 index, double* value) const;
	status_t FindPointer(const char* name, void** pointer) const;
	status_t FindPointer(const char* name, int32 index, void** pointer) const;
	status_t FindMessenger(const char* name, BMessenger* messenger) const;
	status_t FindMessenger(const char* name, int32 index, BMessenger* messenger) const;
	status_t FindRef(const char* name, entry_ref* ref) const;
	status_t FindRef(const char* name, int32 index, entry_ref* ref) const;
	status_t FindMessage(const char* name, BMessage* message) const;
	status_t FindMessage(const char* name, int32 index, BMessage* message) const;
	status_t FindPoint(const char* name, BPoint* point) const;
	status_t FindPoint(const char* name, int32 index, BPoint* point) const;
	status_t FindRect(const char* name, BRect* rect) const;
	status_t FindRect(const char* name, int32 index, BRect* rect) const;
	status_t FindFlat(const char* name, BFlattenable* object) const;
	status_t FindFlat(const char* name, int32 index, BFlattenable* object) const;
	status_t FindData(const char* name, type_code type, const void** data, ssize_t* numBytes) const;
	status_t FindData(const char* name, type_code type, int32 index, const void** data,
		ssize_t* numBytes) const;

	// Convenience: the value, or `defaultValue` when absent.
	const char* GetString(const char* name, const char* defaultValue) const;
	int32 GetInt32(const char* name, int32 defaultValue) const;
	bool GetBool(const char* name, bool defaultValue) const;
	float GetFloat(const char* name, float defaultValue) const;

	// Replacing the value at an index (0 by default); the field must exist
	// with that type.
	status_t ReplaceString(const char* name, const char* value);
	status_t ReplaceString(const char* name, int32 index, const char* value);
	status_t ReplaceString(const char* name, const BString& value);
	status_t ReplaceInt8(const char* name, int8 value);
	status_t ReplaceInt8(const char* name, int32 index, int8 value);
	status_t ReplaceInt16(const char* name, int16 value);
	status_t ReplaceInt16(const char* name, int32 index, int16 value);
	status_t ReplaceInt32(const char* name, int32 value);
	status_t ReplaceInt32(const char* name, int32 index, int32 value);
	status_t ReplaceInt64(const char* name, int64 value);
	status_t ReplaceInt64(const char* name, int32 index, int64 value);
	status_t ReplaceBool(const char* name, bool value);
	status_t ReplaceBool(const char* name, int32 index, bool value);
	status_t ReplaceFloat(const char* name, float value);
	status_t ReplaceFloat(const char* name, int32 index, float value);
	status_t ReplaceDouble(const char* name, double value);
	status_t ReplaceDouble(const char* name, int32 index, double value);
	status_t ReplacePointer(const char* name, const void* pointer);
	status_t ReplacePointer(const char* name, int32 index, const void* pointer);
	status_t ReplaceRef(const char* name, const entry_ref* ref);
	status_t ReplaceRef(const char* name, int32 index, const entry_ref* ref);
	status_t ReplaceMessage(const char* name, const BMessage* message);
	status_t ReplaceMessage(const char* name, int32 index, const BMessage* message);
	status_t ReplacePoint(const char* name, BPoint point);
	status_t ReplaceRect(const char* name, BRect rect);
	status_t ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes);
	status_t ReplaceData(const char* name, type_code type, int32 index, const void* data,
		ssize_t numBytes);

	// Presence of a value of that type at that index.
	bool HasString(const char* name, int32 index = 0) const;
	bool HasInt8(const char* name, int32 index = 0) const;
	bool HasInt16(const char* name, int32 index = 0) const;
	bool HasInt32(const char* name, int32 index = 0) const;
	bool HasInt64(const char* name, int32 index = 0) const;
	bool HasBool(const char* name, int32 index = 0) const;
	bool HasFloat(const char* name, int32 index = 0) const;
	bool HasDouble(const char* name, int32 index = 0) const;
	bool HasPointer(const char* name, int32 index = 0) const;
	bool HasMessenger(const char* name, int32 index = 0) const;
	bool HasRef(const char* name, int32 index = 0) const;
	bool HasMessage(const char* name, int32 index = 0) const;
	bool HasPoint(const char* name, int32 index = 0) const;
	bool HasRect(const char* name, int32 index = 0) const;
	bool HasData(const char* name, type_code type, int32 index = 0) const;

private:
	friend struct kit::MessageAccess;
	struct Private;
	std::unique_ptr<Private> fData;
};
