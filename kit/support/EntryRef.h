// entry_ref: names a file system entry by its parent directory and its leaf
// name. It may name an entry that does not exist (yet); an empty ref (no
// name) names nothing and every lookup through it fails. A plain value; it
// travels inside messages (B_REF_TYPE) and across processes. The storage
// kit (kit/storage) builds refs from paths and resolves them.
#pragma once

#include <string>

#include "SupportDefs.h"

struct entry_ref {
	entry_ref() = default;
	entry_ref(const char* directoryPath, const char* leafName)
		: directory(directoryPath ? directoryPath : ""), name(leafName ? leafName : "")
	{
	}

	// Sets the leaf name; NULL makes the ref empty.
	status_t set_name(const char* leafName)
	{
		name = leafName ? leafName : "";
		return B_OK;
	}

	bool IsEmpty() const { return name.empty(); }

	bool operator==(const entry_ref& other) const
	{
		return directory == other.directory && name == other.name;
	}
	bool operator!=(const entry_ref& other) const { return !(*this == other); }

	std::string directory;  // absolute path of the parent directory
	std::string name;       // leaf name; empty for an empty ref
};
