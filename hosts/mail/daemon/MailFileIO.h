// MailFileIO: a message file as the read-only BPositionIO that filters get.
// Writes fail with B_NOT_ALLOWED, so a filter cannot change a message.
//
// Used by one thread at a time (the chain's).
#pragma once

#include <DataIO.h>

class MailFileIO : public BPositionIO {
public:
	explicit MailFileIO(const char* path);
	~MailFileIO() override;
	MailFileIO(const MailFileIO&) = delete;
	MailFileIO& operator=(const MailFileIO&) = delete;

	status_t InitCheck() const { return fStatus; }

	ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
	ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
	off_t Seek(off_t position, uint32 seekMode) override;
	off_t Position() const override { return fPosition; }
	status_t GetSize(off_t* size) const override;

private:
	int fFd = -1;
	off_t fPosition = 0;
	status_t fStatus;
};
