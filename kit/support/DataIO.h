// BDataIO and BPositionIO: the kit's abstract byte streams. A BDataIO reads
// and writes in sequence; a BPositionIO also reads and writes at an offset
// and knows its size. Mail filters receive a message's bytes as a
// BPositionIO, whatever holds them.
//
// A stream is used by one thread at a time.
#pragma once

#include <sys/types.h>

#include "SupportDefs.h"

enum { SEEK_FROM_START = 0, SEEK_FROM_CURRENT = 1, SEEK_FROM_END = 2 };

class BDataIO {
public:
	virtual ~BDataIO();
	// Bytes read or written (0 at the end), or a negative error.
	virtual ssize_t Read(void* buffer, size_t size) = 0;
	virtual ssize_t Write(const void* buffer, size_t size) = 0;
};

class BPositionIO : public BDataIO {
public:
	// Read and Write go through ReadAt and WriteAt at Position(), which they
	// move on by what they did.
	ssize_t Read(void* buffer, size_t size) override;
	ssize_t Write(const void* buffer, size_t size) override;

	virtual ssize_t ReadAt(off_t position, void* buffer, size_t size) = 0;
	virtual ssize_t WriteAt(off_t position, const void* buffer, size_t size) = 0;
	// The new position (seekMode is SEEK_FROM_START, _CURRENT or _END), or
	// a negative error.
	virtual off_t Seek(off_t position, uint32 seekMode) = 0;
	virtual off_t Position() const = 0;
	virtual status_t SetSize(off_t size);
	virtual status_t GetSize(off_t* size) const;
};
