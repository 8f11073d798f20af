/*
 * Writes frame length headers and cuts a received byte stream back into payloads. Feed and Resume
 * both run Consume, which alternates between header and payload by fInPayload and keeps unfinished
 * pieces in fHeader and fPayload between calls. The handler's answer steers the rest:
 * B_WOULD_BLOCK makes Pause store the payload and the unread bytes, and any other failure stays in
 * fError and ends all further reading.
 */
#include "Frame.h"

#include <algorithm>
#include <cstring>

namespace kit::transport {

namespace {

uint32_t DecodeLength(const char* header)
{
	const auto* bytes = reinterpret_cast<const unsigned char*>(header);
	return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
	       uint32_t(bytes[3]) << 24;
}

} // namespace

// `size` must fit in 32 bits. A size of 300 (0x12c) gives the bytes 2c 01 00 00, which
// DecodeLength reads as 44 + 256.
void EncodeFrameHeader(size_t size, char header[kFrameHeaderSize])
{
	uint32_t length = static_cast<uint32_t>(size);
	for (size_t i = 0; i < kFrameHeaderSize; i++)
		header[i] = static_cast<char>((length >> (8 * i)) & 0xff);
}

status_t FrameReader::StartPayload(uint32_t length)
{
	if (length == 0)
		return fError = B_BAD_DATA;
	if (length > fLimit)
		return fError = B_BUFFER_OVERFLOW;
	fInPayload = true;
	fLength = length;
	return B_OK;
}

status_t FrameReader::Feed(std::string_view bytes, const PayloadHandler& handler)
{
	if (fError != B_OK)
		return fError;
	if (fPaused) {
		// More bytes while paused go behind the ones kept.
		fLater.append(bytes.data(), bytes.size());
		// The bytes have been taken in spite of this status; the caller must not feed them again.
		return B_WOULD_BLOCK;
	}
	return Consume(bytes, handler);
}

status_t FrameReader::Pause(std::string_view payload, std::string_view rest)
{
	// `payload` and `rest` may point into fHeld or fLater themselves.
	std::string held(payload);
	std::string later(rest);
	fHeld = std::move(held);
	fLater = std::move(later);
	fPaused = true;
	return B_WOULD_BLOCK;
}

status_t FrameReader::Resume(const PayloadHandler& handler)
{
	if (fError != B_OK)
		return fError;
	if (!fPaused)
		return B_OK;
	// If it is refused again nothing changes, so Resume can be repeated.
	status_t status = handler(fHeld);
	if (status == B_WOULD_BLOCK)
		return B_WOULD_BLOCK;
	if (status != B_OK)
		return fError = status;
	fPaused = false;
	fHeld.clear();
	// Moved to a local because Consume reads from it and may call Pause, which overwrites fLater.
	std::string later = std::move(fLater);
	fLater.clear();
	return Consume(later, handler);
}

status_t FrameReader::Consume(std::string_view bytes, const PayloadHandler& handler)
{
	while (!bytes.empty()) {
		if (!fInPayload) {
			// Fast path: a whole header at hand and nothing half-read.
			if (fHeaderFill == 0 && bytes.size() >= kFrameHeaderSize) {
				if (status_t status = StartPayload(DecodeLength(bytes.data())); status != B_OK)
					return status;
				bytes.remove_prefix(kFrameHeaderSize);
			} else {
				// With 3 header bytes kept and 10 arriving, this takes 1 and leaves 9 for the
				// payload.
				size_t take = std::min(kFrameHeaderSize - fHeaderFill, bytes.size());
				memcpy(fHeader + fHeaderFill, bytes.data(), take);
				fHeaderFill += take;
				bytes.remove_prefix(take);
				if (fHeaderFill < kFrameHeaderSize)
					return B_OK;
				fHeaderFill = 0;
				if (status_t status = StartPayload(DecodeLength(fHeader)); status != B_OK)
					return status;
			}
			continue;
		}

		// A whole payload in this piece: hand it over without copying.
		if (fPayload.empty() && bytes.size() >= fLength) {
			// This view points into the caller's bytes, so the handler can use it only during the
			// call.
			std::string_view payload = bytes.substr(0, fLength);
			bytes.remove_prefix(fLength);
			fInPayload = false;
			status_t status = handler(payload);
			if (status == B_WOULD_BLOCK)
				return Pause(payload, bytes);
			if (status != B_OK)
				return fError = status;
			continue;
		}

		// With 4 of 10 payload bytes kept and 8 arriving, this takes 6; the other 2 begin the next
		// header.
		size_t take = std::min(fLength - fPayload.size(), bytes.size());
		fPayload.append(bytes.data(), take);
		bytes.remove_prefix(take);
		if (fPayload.size() < fLength)
			return B_OK;
		fInPayload = false;
		std::string payload = std::move(fPayload);
		fPayload.clear();
		status_t status = handler(payload);
		if (status == B_WOULD_BLOCK)
			return Pause(payload, bytes);
		if (status != B_OK)
			return fError = status;
	}
	return B_OK;
}

} // namespace kit::transport
