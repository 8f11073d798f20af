// The on-disk form of the kit's typed attributes (AttributeFormat.cpp
// documents it byte by byte), and the parsing of the kernel's list of
// extended attribute names. Pure functions on bytes: no file access, any
// thread. The bytes come from files that any program may have written, so
// decoding accepts every input and never reads outside it.
//
// Internal to the kit (BNode, the node monitor, the fuzz target).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "SupportDefs.h"

namespace kit::attr {

constexpr size_t kHeaderSize = 8;        // bytes before the value
constexpr size_t kMaxStoredSize = 65536; // bytes; Linux's limit for one value
constexpr size_t kMaxValueSize = kMaxStoredSize - kHeaderSize;
constexpr std::string_view kNamespace = "user.";
constexpr size_t kMaxNameLength = 255 - kNamespace.size(); // bytes of a kit name

struct Decoded {
	type_code type;
	std::span<const uint8> value;
	bool foreign; // written without the kit's header (setfattr, other tools)
};

// The stored bytes of a value of `type`.
std::vector<uint8> Encode(type_code type, std::span<const uint8> value);

// Splits stored bytes into type and value. Bytes without the kit's header
// are a B_RAW_TYPE value as a whole.
Decoded Decode(std::span<const uint8> stored);

// Copies up to `length` bytes of `value` from `offset` into `buffer`; the
// count copied (0 at or past the end). The arithmetic cannot overflow.
size_t CopyOut(std::span<const uint8> value, off_t offset, void* buffer, size_t length);

// B_OK when `name` may name an attribute: not NULL, not empty, at most
// kMaxNameLength bytes.
status_t CheckName(const char* name);

// "user." + name.
std::string StoredName(const char* name);

// The kit names in a list as listxattr returns it (names separated and
// ended by null bytes): those in the "user." namespace, without the
// prefix, in list order. A last name without its null byte still counts.
std::vector<std::string> UserNames(std::span<const char> list);

} // namespace kit::attr
