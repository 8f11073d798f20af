// BFile: a regular file opened for reading and/or writing, with BNode's
// attributes. Open modes are B_READ_ONLY, B_WRITE_ONLY or B_READ_WRITE,
// combined with B_CREATE_FILE, B_ERASE_FILE, B_FAIL_IF_EXISTS and
// B_OPEN_AT_END (StorageDefs.h). A created file gets mode 0666 less the
// umask.
//
// A BFile is used by one thread at a time.
#pragma once

#include "Node.h"
#include "StorageDefs.h"

class BFile : public BNode {
public:
	BFile();
	BFile(const char* path, uint32 openMode);
	BFile(const entry_ref* ref, uint32 openMode);
	BFile(const BEntry* entry, uint32 openMode);
	BFile(const BFile& other) = default;
	BFile& operator=(const BFile& other) = default;
	virtual ~BFile() = default;

	status_t SetTo(const char* path, uint32 openMode);
	status_t SetTo(const entry_ref* ref, uint32 openMode);
	status_t SetTo(const BEntry* entry, uint32 openMode);

	bool IsReadable() const;
	bool IsWritable() const;

	// Bytes moved, or a negative error.
	ssize_t Read(void* buffer, size_t size);
	ssize_t Write(const void* buffer, size_t size);
	ssize_t ReadAt(off_t position, void* buffer, size_t size);
	ssize_t WriteAt(off_t position, const void* buffer, size_t size);
	// The new position, or a negative error. `seekMode` is SEEK_SET,
	// SEEK_CUR or SEEK_END.
	off_t Seek(off_t position, uint32 seekMode);
	off_t Position() const;
	status_t SetSize(off_t size);
};
