/*
 * Builds sequential reading and writing on the derived class's positioned calls: ask for the
 * position, transfer there, then seek past the bytes done.
 */
#include "DataIO.h"

#include "Errors.h"

BDataIO::~BDataIO() = default;

ssize_t BPositionIO::Read(void* buffer, size_t size)
{
	off_t position = Position();
	if (position < 0)
		return static_cast<ssize_t>(position);
	ssize_t done = ReadAt(position, buffer, size);
	// A short read moves on by what arrived: 10 bytes at 100 lead to 110. End of data or an error
	// leaves the position alone.
	if (done > 0)
		Seek(position + done, SEEK_FROM_START);
	return done;
}

ssize_t BPositionIO::Write(const void* buffer, size_t size)
{
	off_t position = Position();
	if (position < 0)
		return static_cast<ssize_t>(position);
	ssize_t done = WriteAt(position, buffer, size);
	if (done > 0)
		Seek(position + done, SEEK_FROM_START);
	return done;
}

status_t BPositionIO::SetSize(off_t)
{
	return B_UNSUPPORTED;
}

// The end, found by seeking there and back.
status_t BPositionIO::GetSize(off_t* size) const
{
	if (!size)
		return B_BAD_VALUE;
	auto* self = const_cast<BPositionIO*>(this);
	off_t here = Position();
	off_t end = self->Seek(0, SEEK_FROM_END);
	// Goes back before the result is judged, so the error return below restores the position too.
	self->Seek(here, SEEK_FROM_START);
	if (end < 0)
		return static_cast<status_t>(end);
	*size = end;
	return B_OK;
}
