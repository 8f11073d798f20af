// Fuzz target: the socket reader's framing as the transport thread runs it.
// The input is a byte stream from a peer; the first byte chooses how the
// stream is cut into reads (as the kernel might cut it), and every payload
// the reader hands out is unflattened into a message, as the transport
// does before delivering it. Nothing may crash, hang or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Message.h"
#include "transport/Frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
		return 0;
	size_t piece = 1 + data[0] % 64;
	std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
	// A small limit so that the fuzzer reaches "over the limit" with short
	// inputs; the real one is the same code with 4 MiB.
	kit::transport::FrameReader reader(1 << 16);
	auto deliver = [](std::string_view payload) {
		BMessage message;
		status_t status = message.Unflatten(payload.data(), static_cast<ssize_t>(payload.size()));
		return status == B_OK ? B_OK : B_BAD_DATA;
	};
	while (!stream.empty()) {
		std::string_view read = stream.substr(0, piece);
		stream.remove_prefix(read.size());
		if (reader.Feed(read, deliver) != B_OK)
			break; // the transport drops the peer here
	}
	(void)reader.AtFrameBoundary();
	return 0;
}
