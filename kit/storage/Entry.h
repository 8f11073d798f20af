// BEntry: a place in the file system, named by its directory and leaf name
// (an entry_ref). The directory must exist; the leaf need not (an entry for
// a file not created yet: InitCheck is B_OK, Exists is false). The
// directory is kept resolved (no symbolic links, absolute), so two entries
// for the same place compare equal. Without link following the entry is
// the named leaf itself, a symbolic link included; with it, the entry is
// where the chain of links ends.
//
// get_ref_for_path: the entry_ref of a path, without following a link in
// the leaf. Relative paths resolve against the current directory. Paths of
// the original platform that stand for something else here (its mail
// reader) are mapped first (PlatformPaths.h).
//
// A BEntry is used by one thread at a time.
#pragma once

#include <string>

#include "EntryRef.h"
#include "Statable.h"
#include "SupportDefs.h"

class BPath;

class BEntry : public BStatable {
public:
	BEntry();
	explicit BEntry(const char* path, bool traverse = false);
	explicit BEntry(const entry_ref* ref, bool traverse = false);
	BEntry(const BEntry& other) = default;
	BEntry& operator=(const BEntry& other) = default;
	virtual ~BEntry() = default;

	// B_OK; B_BAD_VALUE for NULL or an empty ref; B_ENTRY_NOT_FOUND or
	// B_NOT_A_DIRECTORY when the directory part does not lead to a
	// directory; B_LINK_LIMIT for a loop of links.
	status_t InitCheck() const { return fStatus; }
	status_t SetTo(const char* path, bool traverse = false);
	status_t SetTo(const entry_ref* ref, bool traverse = false);
	void Unset();

	bool Exists() const;
	// Stat of the entry itself (a link is not followed).
	status_t GetStat(struct stat* st) const override;

	status_t GetRef(entry_ref* ref) const;
	status_t GetPath(BPath* path) const;
	// Copies the leaf name into `buffer` (B_FILE_NAME_LENGTH bytes).
	status_t GetName(char* buffer) const;
	// The directory that holds this entry; B_ENTRY_NOT_FOUND for the root.
	status_t GetParent(BEntry* parent) const;

	// Renames within the directory (a leaf name) or moves (a path, relative
	// to the entry's directory unless absolute); an existing target is
	// replaced only with `clobber`.
	status_t Rename(const char* path, bool clobber = false);
	// Deletes the file, link or empty directory.
	status_t Remove();

	bool operator==(const BEntry& other) const;
	bool operator!=(const BEntry& other) const { return !(*this == other); }

protected:
	std::string CurrentPath() const override;

private:
	status_t SetToOnce(const std::string& path);
	std::string FullPath() const;

	std::string fDirectory; // resolved absolute directory
	std::string fName;      // leaf name
	status_t fStatus = B_NO_INIT;
};

status_t get_ref_for_path(const char* path, entry_ref* ref);
