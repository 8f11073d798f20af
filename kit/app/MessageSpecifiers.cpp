// BMessage scripting specifiers. They are the message values of the field
// "specifiers", innermost first; the current specifier is the last one
// added until PopSpecifier moves to the one before it. The current index
// travels with the message (also when flattened), so a request passed from
// one looper to another resumes where the first stopped.
#include "MessageAccess.h"
#include "MessagePrivate.h"

namespace {

constexpr const char* kSpecifiers = "specifiers";

} // namespace

status_t BMessage::AddSpecifier(const BMessage* specifier)
{
	if (!specifier)
		return B_BAD_VALUE;
	status_t status = AddMessage(kSpecifiers, specifier);
	if (status != B_OK)
		return status;
	type_code type;
	int32 count;
	GetInfo(kSpecifiers, &type, &count);
	fData->currentSpecifier = count - 1;
	return B_OK;
}

status_t BMessage::AddSpecifier(const char* property)
{
	if (!property)
		return B_BAD_VALUE;
	BMessage specifier(B_DIRECT_SPECIFIER);
	specifier.AddString("property", property);
	return AddSpecifier(&specifier);
}

status_t BMessage::AddSpecifier(const char* property, int32 index)
{
	if (!property)
		return B_BAD_VALUE;
	BMessage specifier(B_INDEX_SPECIFIER);
	specifier.AddString("property", property);
	specifier.AddInt32("index", index);
	return AddSpecifier(&specifier);
}

status_t BMessage::AddSpecifier(const char* property, int32 index, int32 range)
{
	if (!property || range < 0)
		return B_BAD_VALUE;
	BMessage specifier(B_RANGE_SPECIFIER);
	specifier.AddString("property", property);
	specifier.AddInt32("index", index);
	specifier.AddInt32("range", range);
	return AddSpecifier(&specifier);
}

status_t BMessage::AddSpecifier(const char* property, const char* name)
{
	if (!property || !name)
		return B_BAD_VALUE;
	BMessage specifier(B_NAME_SPECIFIER);
	specifier.AddString("property", property);
	specifier.AddString("name", name);
	return AddSpecifier(&specifier);
}

status_t BMessage::SetCurrentSpecifier(int32 index)
{
	type_code type;
	int32 count = 0;
	if (GetInfo(kSpecifiers, &type, &count) != B_OK || type != B_MESSAGE_TYPE)
		return B_BAD_INDEX;
	if (index < 0 || index >= count)
		return B_BAD_INDEX;
	fData->currentSpecifier = index;
	return B_OK;
}

status_t BMessage::GetCurrentSpecifier(int32* index, BMessage* specifier, int32* what,
                                       const char** property) const
{
	int32 current = fData->currentSpecifier;
	const void* data;
	ssize_t size;
	if (current < 0 || FindData(kSpecifiers, B_MESSAGE_TYPE, current, &data, &size) != B_OK)
		return B_BAD_SCRIPT_SYNTAX;
	std::string_view flat(static_cast<const char*>(data), size);
	if (index)
		*index = current;
	if (specifier) {
		status_t status = specifier->Unflatten(flat.data(), ssize_t(flat.size()));
		if (status != B_OK)
			return status;
	}
	if (what)
		*what = int32(kit::WhatOfFlat(flat));
	if (property)
		*property = kit::FindStringInFlat(flat, "property");
	return B_OK;
}

bool BMessage::HasSpecifiers() const
{
	return fData->currentSpecifier >= 0;
}

status_t BMessage::PopSpecifier()
{
	if (fData->currentSpecifier < 0)
		return B_BAD_VALUE;
	fData->currentSpecifier--;
	return B_OK;
}
