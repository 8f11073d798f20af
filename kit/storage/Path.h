// BPath: an absolute path name, held as text. A relative path given to it is
// made absolute against the current directory; repeated slashes, "." and a
// trailing slash are always removed. Without normalisation ".." is removed
// by the text alone and no file system lookup happens, so a BPath may name
// something that does not exist yet. With normalisation the parent
// directory must exist and symbolic links in the path are resolved.
//
// A value type: copy freely; not shared between threads without a lock.
#pragma once

#include <string>

#include "EntryRef.h"
#include "SupportDefs.h"

class BEntry;

class BPath {
public:
	BPath();
	BPath(const char* dir, const char* leaf = NULL, bool normalize = false);
	BPath(const BPath& dir, const char* leaf, bool normalize = false);
	BPath(const entry_ref* ref);
	BPath(const BEntry* entry);
	BPath(const BPath& other) = default;
	BPath& operator=(const BPath& other) = default;
	~BPath() = default;

	// B_OK, or why the last SetTo failed (B_NO_INIT when never set).
	status_t InitCheck() const { return fStatus; }

	// `leaf` must be relative. B_BAD_VALUE for NULL or an absolute leaf;
	// B_ENTRY_NOT_FOUND when normalising and the parent does not exist.
	status_t SetTo(const char* path, const char* leaf = NULL, bool normalize = false);
	status_t SetTo(const entry_ref* ref);
	status_t SetTo(const BEntry* entry);
	void Unset();

	// Appends a relative path (several levels allowed).
	status_t Append(const char* path, bool normalize = false);

	// The whole path, or NULL when not initialised.
	const char* Path() const;
	// The last component ("" for the root), or NULL when not initialised.
	const char* Leaf() const;
	// The directory above; B_ENTRY_NOT_FOUND for the root.
	status_t GetParent(BPath* parent) const;

	bool operator==(const BPath& other) const;
	bool operator==(const char* path) const;
	bool operator!=(const BPath& other) const { return !(*this == other); }
	bool operator!=(const char* path) const { return !(*this == path); }

private:
	status_t SetToAbsolute(std::string path, bool normalize);

	std::string fPath;
	status_t fStatus = B_NO_INIT;
};

namespace kit {

// Makes `path` absolute against the current directory and removes repeated
// slashes, "." components, ".." (by text) and a trailing slash. Empty input
// gives the current directory. Returns false when the current directory
// cannot be read.
bool CleanPath(const std::string& path, std::string* result);

// Joins a directory and a leaf with exactly one slash.
std::string JoinPath(const std::string& directory, const std::string& leaf);

} // namespace kit
