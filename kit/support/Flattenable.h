// BFlattenable: an object that can turn itself into bytes and back, so that
// it can travel in a message field (BMessage::AddFlat / FindFlat).
#pragma once

#include "SupportDefs.h"

class BFlattenable {
public:
	virtual ~BFlattenable() = default;
	virtual bool IsFixedSize() const = 0;
	virtual type_code TypeCode() const = 0;
	virtual ssize_t FlattenedSize() const = 0;
	virtual status_t Flatten(void* buffer, ssize_t size) const = 0;
	virtual bool AllowsTypeCode(type_code code) const { return code == TypeCode(); }
	// The bytes come from outside: implementations check every size.
	virtual status_t Unflatten(type_code code, const void* buffer, ssize_t size) = 0;
};
