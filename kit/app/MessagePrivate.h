// The inside of a BMessage, shared by the files that implement it
// (Message.cpp, MessageFlatten.cpp, MessagePrint.cpp, MessageReply.cpp).
// Internal to the kit.
//
// Each field keeps its values in the byte layout of the wire format
// (MessageFlatten.cpp): fixed-size values back to back, variable-size values
// each as a 32-bit size, the bytes and zero padding to a multiple of 4. So
// flattening a field is one copy, and unflattening checks and copies it.
//
// Threads: a message is not shared between threads without its owner's
// lock; nothing here locks.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Message.h"

namespace kit {

struct MessageField {
	std::string name;
	type_code type = 0;
	bool fixedSize = true;
	uint32 itemSize = 0; // bytes per value when fixedSize
	int32 count = 0;
	std::string data; // the values, in wire layout

	// The bytes of value `index` (no bounds check beyond count).
	std::string_view Item(int32 index) const;
	// Offset of the size word (variable) or the value (fixed) of `index`.
	size_t ItemOffset(int32 index) const;
};

// Where a message goes and where its answer goes. Tokens name ports and
// handlers of a team (see Port.h and HandlerRegistry.h).
struct Delivery {
	int32 targetPort = -1;
	int32 targetHandler = -1; // B_NULL_TOKEN, B_PREFERRED_TOKEN or a handler token
	team_id replyTeam = -1;   // -1: no return address
	int32 replyPort = -1;
	int32 replyHandler = -1;
	bool sourceWaiting = false;
	bool isReply = false;
	// Local state, never flattened.
	bool delivered = false; // came through a port
	bool replied = false;   // SendReply succeeded (or was tried) once
	bool replyOwed = false; // this object answers B_NO_REPLY when destroyed unanswered
	bool answeredOnArrival = false; // by the transport thread, before it was queued
};

} // namespace kit

struct BMessage::Private {
	std::vector<kit::MessageField> fields;
	// Name → index into fields; built once a message has many fields so that
	// lookups (and unflattening a large message) stay linear overall.
	std::unique_ptr<std::unordered_map<std::string, int32>> index;
	int32 currentSpecifier = -1;
	int32 depth = 1; // levels of nested messages, this one included
	kit::Delivery delivery;

	Private() = default;
	Private(const Private& other);
	static void* operator new(size_t size);
	static void operator delete(void* block, size_t size);
	Private& operator=(const Private& other) = delete;

	int32 Find(std::string_view name) const;
	kit::MessageField* FindField(const char* name);
	const kit::MessageField* FindField(const char* name) const;
	kit::MessageField& AddField(std::string_view name, type_code type, bool fixedSize,
	                            uint32 itemSize);
	void RemoveField(int32 fieldIndex);
	void RebuildIndex();
};

namespace kit {

enum { kIndexThreshold = 12, kMaxFieldNameLength = 255 };

// Wire format helpers (MessageFlatten.cpp).
// Flattens `message` into `out`; with `withDelivery` false the delivery
// fields are written as "none" (nested messages carry no address).
status_t FlattenMessage(const BMessage& message, bool withDelivery, std::string* out);
size_t FlattenedMessageSize(const BMessage& message);
// Checks a flattened message without building it; `depth` is the nesting
// level of that message (1 for the outermost). `deepest` is raised to the
// deepest level found.
status_t ValidateFlatMessage(const char* buffer, size_t size, int32 depth, int32* deepest);
// Finds the string field `name` in a valid flattened message; the pointer
// points into `buffer`.
const char* FindStringInFlat(std::string_view buffer, const char* name);
int32 FindInt32InFlat(std::string_view buffer, const char* name, int32 defaultValue);
uint32 WhatOfFlat(std::string_view buffer);

// The fixed size of values of a known type, 0 for variable or unknown types.
uint32 FixedSizeOf(type_code type);
bool IsKnownVariableType(type_code type);

} // namespace kit
