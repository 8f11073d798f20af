// attr_info: what GetAttrInfo tells about one attribute of a node: its type
// code and the size of its value in bytes. Plain data.
#pragma once

#include <sys/types.h>

#include "StorageDefs.h"
#include "SupportDefs.h"

struct attr_info {
	uint32 type; // type code the attribute was written with
	off_t size;  // bytes of the value (0 for a zero-length attribute)
};
