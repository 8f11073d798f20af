// BPropertyInfo: a scripting property table. A table of property_info
// entries ends with an entry whose name is NULL. FindMatch tells which entry
// a request matches; the table flattens for a B_GET_SUPPORTED_SUITES reply
// ("messages" field) and unflattens on the asking side.
#pragma once

#include <string>
#include <vector>

#include "Flattenable.h"
#include "Message.h"
#include "SupportDefs.h"

struct compound_type {
	struct field_pair {
		const char* name;
		type_code type;
	};
	field_pair pairs[5];
};

struct property_info {
	const char* name;
	uint32 commands[10];
	uint32 specifiers[10];
	const char* usage;
	uint32 extra_data;
	uint32 types[10];
	compound_type ctypes[3];
	uint32 _reserved[10];
};

struct value_info {
	const char* name;
	uint32 value;
	uint32 kind;
	const char* usage;
	uint32 extra_data;
	uint32 _reserved[10];
};

class BPropertyInfo : public BFlattenable {
public:
	// The table is not copied unless it came from Unflatten; it must outlive
	// this object.
	explicit BPropertyInfo(const property_info* properties = NULL,
		const value_info* values = NULL, bool freeOnDelete = false);
	~BPropertyInfo() override;

	// The index of the first entry whose name equals `property`, whose
	// commands hold message->what (or are empty) and whose specifiers hold
	// `form` (or are empty); -1 when none matches.
	int32 FindMatch(BMessage* message, int32 index, BMessage* specifier, int32 form,
		const char* property, void* data = NULL) const;

	const property_info* Properties() const { return fProperties; }
	const value_info* Values() const { return fValues; }
	int32 CountProperties() const;
	int32 CountValues() const;
	void PrintToStream() const;

	bool IsFixedSize() const override { return false; }
	type_code TypeCode() const override { return B_PROPERTY_INFO_TYPE; }
	ssize_t FlattenedSize() const override;
	status_t Flatten(void* buffer, ssize_t size) const override;
	bool AllowsTypeCode(type_code code) const override { return code == B_PROPERTY_INFO_TYPE; }
	status_t Unflatten(type_code code, const void* buffer, ssize_t size) override;

private:
	void FlattenInto(void* writer) const;

	struct Owned;
	const property_info* fProperties;
	const value_info* fValues;
	Owned* fOwned = nullptr;  // storage for a table read by Unflatten
};
