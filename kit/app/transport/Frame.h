// How messages travel on a kit socket. A connection carries a sequence of
// frames; each frame is
//
//   offset  size  field
//   0       4     payload length N, unsigned, little-endian; 1 <= N <= limit
//   4       N     payload: one flattened BMessage (kit wire format,
//                 Message.cpp), whose delivery fields say where it goes
//
// Nothing else is sent: no greeting and no trailer. A peer that sends a
// length of 0, a length over the limit, or a payload that does not unflatten
// is cut off.
//
// FrameReader turns the bytes of one connection, in whatever pieces the
// socket delivers them, back into payloads. It is untrusted-input code: the
// length is checked against the limit before anything is kept, and memory
// grows only as bytes really arrive, so a peer that announces 4 MiB and
// sends three bytes costs three bytes.
//
// Threads: one reader per connection, used only by the transport thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "SupportDefs.h"

namespace kit::transport {

constexpr size_t kFrameHeaderSize = 4;
// The largest payload. The largest message a kit application has reason to
// send another is a notice with two 512 x 512 RGBA icons (1 MiB each as
// pixels); 4 MiB leaves room for its texts and fields. Anything larger is
// refused by the sender and cuts off a peer that sends it, so that one
// message cannot make a process hold, decode and copy tens of megabytes.
constexpr size_t kMaxFramePayload = 4 * 1024 * 1024;

// Writes the frame header for a payload of `size` bytes into `header`.
void EncodeFrameHeader(size_t size, char header[kFrameHeaderSize]);

class FrameReader {
public:
	// Called with each complete payload, in order. B_WOULD_BLOCK means "not
	// now": the reader keeps that payload and everything after it until
	// Resume. Any other status other than B_OK stops the reader for good and
	// is returned by Feed.
	using PayloadHandler = std::function<status_t(std::string_view payload)>;

	explicit FrameReader(size_t limit = kMaxFramePayload) : fLimit(limit) {}

	// Takes the next bytes of the stream. Returns B_OK, B_BAD_DATA for a zero
	// length, B_BUFFER_OVERFLOW for a length over the limit (the reader is
	// then unusable: the stream has lost its framing), or what the handler
	// returned.
	status_t Feed(std::string_view bytes, const PayloadHandler& handler);
	// After Feed or Resume returned B_WOULD_BLOCK: offers the kept payload
	// again, then the bytes that came after it. B_OK once all is taken.
	status_t Resume(const PayloadHandler& handler);
	bool IsPaused() const { return fPaused; }
	// Bytes kept while paused: the payload refused for now and what came
	// after it.
	size_t HeldBytes() const { return fHeld.size() + fLater.size(); }

	// True when the stream ended between frames; false in the middle of one
	// (the peer sent a truncated frame).
	bool AtFrameBoundary() const { return fHeaderFill == 0 && !fInPayload; }
	// The length the current frame announced (0 between frames).
	size_t AnnouncedLength() const { return fInPayload ? fLength : 0; }
	// Bytes held for the frame being read.
	size_t BufferedBytes() const { return fPayload.size() + fHeaderFill; }

private:
	status_t StartPayload(uint32_t length);
	status_t Consume(std::string_view bytes, const PayloadHandler& handler);
	// Keeps `payload` (refused for now) and the unread `rest` for Resume.
	status_t Pause(std::string_view payload, std::string_view rest);

	size_t fLimit;
	char fHeader[kFrameHeaderSize] = {};
	size_t fHeaderFill = 0;
	bool fInPayload = false;
	size_t fLength = 0;
	std::string fPayload;
	status_t fError = B_OK;
	bool fPaused = false;
	std::string fHeld;  // the payload refused for now
	std::string fLater; // bytes that came after it
};

} // namespace kit::transport
