// BNode: an open file system node (file, directory, ...) and its typed
// attributes. Attributes are Linux extended attributes in the "user."
// namespace; each keeps the type code it was written with
// (AttributeFormat.cpp documents the on-disk form). The node is held open,
// so it stays the same node when it is renamed.
//
// node_ref: a node's device and inode, what watch_node takes.
//
// A BNode is used by one thread at a time; several BNodes on one file may
// be used by different threads and processes at once. On a file system
// without user extended attributes every attribute call fails with
// B_ATTRIBUTES_UNSUPPORTED.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "EntryRef.h"
#include "Statable.h"
#include "String.h"
#include "SupportDefs.h"
#include "fs_attr.h"

class BEntry;

struct node_ref {
	node_ref() = default;
	node_ref(dev_t dev, ino_t ino) : device(dev), node(ino) {}
	bool operator==(const node_ref& other) const
	{
		return device == other.device && node == other.node;
	}
	bool operator!=(const node_ref& other) const { return !(*this == other); }
	bool operator<(const node_ref& other) const
	{
		return device != other.device ? device < other.device : node < other.node;
	}

	dev_t device = 0;
	ino_t node = 0;
};

class BNode : public BStatable {
public:
	BNode();
	// Opens the node, following symbolic links.
	explicit BNode(const char* path);
	explicit BNode(const entry_ref* ref);
	explicit BNode(const BEntry* entry);
	BNode(const BNode& other);
	BNode& operator=(const BNode& other);
	virtual ~BNode();

	status_t InitCheck() const { return fStatus; }
	status_t SetTo(const char* path);
	status_t SetTo(const entry_ref* ref);
	status_t SetTo(const BEntry* entry);
	void Unset();

	status_t GetStat(struct stat* st) const override;

	// Reads up to `length` bytes of the value from `offset`: the bytes
	// read (0 for a zero-length value or an offset at or past its end), or
	// a negative error (B_ENTRY_NOT_FOUND when there is no such attribute).
	// `type` is not checked: a value reads whatever type it was written
	// with (GetAttrInfo tells the type).
	ssize_t ReadAttr(const char* name, type_code type, off_t offset, void* buffer,
	                 size_t length) const;
	// Writes `length` bytes at `offset` and sets the type: the bytes
	// written, or a negative error. At offset 0 the value is replaced
	// whole; past 0 the old bytes before and after stay (a gap is
	// zero-filled; this reads the old value first, so it is not atomic
	// against another writer of the same attribute). Values are limited to
	// 65528 bytes; a file system may hold less (ext4 keeps all of a file's
	// attributes in one block of about 4 KiB) and then fails with
	// B_DEVICE_FULL.
	ssize_t WriteAttr(const char* name, type_code type, off_t offset, const void* buffer,
	                  size_t length);
	status_t RemoveAttr(const char* name);
	status_t GetAttrInfo(const char* name, attr_info* info) const;

	// String attributes (B_STRING_TYPE, stored with their null byte).
	status_t ReadAttrString(const char* name, BString* result) const;
	status_t WriteAttrString(const char* name, const BString* data);

	// Walks the attribute names: each call copies the next name into
	// `buffer` (B_ATTR_NAME_LENGTH bytes); B_ENTRY_NOT_FOUND after the last.
	// The list is read at the first call after SetTo or RewindAttrs.
	status_t GetNextAttrName(char* buffer);
	status_t RewindAttrs();

	// kit: the open descriptor (-1 when not initialised).
	int Descriptor() const { return fFd; }

protected:
	// What a descriptor is opened for: a node for its attributes and stat
	// (any node the caller may look at, FIFOs without waiting), or a file
	// for its data (BFile's open modes, as they are).
	enum class OpenFor { kNode, kData };
	status_t Open(const char* path, int flags, mode_t mode, OpenFor purpose);
	std::string CurrentPath() const override;

private:
	status_t ReadStored(const char* name, std::vector<uint8>* stored) const;

	int fFd = -1;
	bool fPathOnly = false; // opened with O_PATH: no read permission
	status_t fStatus = B_NO_INIT;
	std::vector<std::string> fAttrNames; // names for GetNextAttrName
	size_t fNextAttr = 0;
	bool fAttrsListed = false;
};
