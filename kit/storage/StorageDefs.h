// Limits and open modes of the storage kit. Plain constants; any thread.
#pragma once

#include <fcntl.h>

#include "SupportDefs.h"

// Bytes of an attribute name including the terminating null (the buffer
// size that BNode::GetNextAttrName expects). Linux limits the full extended
// attribute name, "user." included, to 255 bytes, so a name of the kit holds
// at most 250 bytes of its own.
#define B_ATTR_NAME_LENGTH 256

// Open modes of BFile; they combine with |.
enum {
	B_READ_ONLY = O_RDONLY,
	B_WRITE_ONLY = O_WRONLY,
	B_READ_WRITE = O_RDWR,
	B_CREATE_FILE = O_CREAT,
	B_ERASE_FILE = O_TRUNC,
	B_FAIL_IF_EXISTS = O_EXCL,
	B_OPEN_AT_END = O_APPEND,
};
