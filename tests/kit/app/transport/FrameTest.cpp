// The framing of the socket reader: payloads come back whole and in order
// whatever pieces the socket cuts the stream into, and a stream that loses
// its framing is refused before anything is kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transport/Frame.h"

using kit::transport::EncodeFrameHeader;
using kit::transport::FrameReader;
using kit::transport::kFrameHeaderSize;

namespace {

// The header can hold zero bytes, so its size is passed along; a plain C string would end at the
// first of them. "hello" becomes four header bytes and five of payload.
std::string Framed(const std::string& payload)
{
	char header[kFrameHeaderSize];
	EncodeFrameHeader(payload.size(), header);
	return std::string(header, kFrameHeaderSize) + payload;
}

// The fourth payload has 307200 bytes, more than the largest fixed piece of 65536, so it has to be
// put together from several feeds. Its bytes run through all 256 values before they repeat, as 7
// is odd, so a piece lost or moved shows up in the comparison.
std::vector<std::string> Payloads()
{
	std::string big(300 * 1024, '\0');
	for (size_t i = 0; i < big.size(); i++)
		big[i] = static_cast<char>(i * 7);
	return {"a", "hello", std::string(1000, 'x'), big, "z"};
}

// The parameter is the number of bytes per feed. Pieces of 1 and 3 bytes cut the first header, 4
// ends right behind it, and 5 is exactly the first frame, a header and "a".
class FrameChunks : public testing::TestWithParam<size_t> {};

TEST_P(FrameChunks, PayloadsComeBackWholeAndInOrder)
{
	std::string stream;
	for (const std::string& payload : Payloads())
		stream += Framed(payload);

	FrameReader reader;
	std::vector<std::string> received;
	// A string_view owns no bytes, so each payload is copied to be compared after the feeding is
	// over.
	auto keep = [&](std::string_view payload) {
		received.emplace_back(payload);
		return B_OK;
	};
	// With a step of 0 the loop below would never advance.
	size_t chunk = GetParam() ? GetParam() : stream.size();
	for (size_t offset = 0; offset < stream.size(); offset += chunk)
		ASSERT_EQ(reader.Feed(std::string_view(stream).substr(offset, chunk), keep), B_OK);
	EXPECT_EQ(received, Payloads());
	EXPECT_TRUE(reader.AtFrameBoundary());
}

// 0 feeds the whole stream at once.
INSTANTIATE_TEST_SUITE_P(Pieces, FrameChunks, testing::Values(1, 3, 4, 5, 7, 4096, 65536, 0));

TEST(FrameReader, RefusesLengthsThatBreakTheFraming)
{
	// Fails the test if it is called at all, so each refusal below also proves that no payload was
	// handed out.
	auto never = [](std::string_view) {
		ADD_FAILURE() << "no payload expected";
		return B_OK;
	};
	{
		FrameReader reader;
		// Four zero bytes announce a payload of length 0, which counts as broken framing.
		EXPECT_EQ(reader.Feed(std::string(4, '\0'), never), B_BAD_DATA);
		// The stream has lost its framing for good.
		EXPECT_EQ(reader.Feed(Framed("ok"), never), B_BAD_DATA);
	}
	{
		// Refused on the header alone: nothing of the payload is awaited.
		FrameReader reader(1024);
		char header[kFrameHeaderSize];
		// One byte over the limit of 1024 given to this reader. Half a header does not tell the
		// length yet, so the first feed passes and the second, which completes it, is refused.
		EncodeFrameHeader(1025, header);
		EXPECT_EQ(reader.Feed(std::string_view(header, 2), never), B_OK);
		EXPECT_EQ(reader.Feed(std::string_view(header + 2, 2), never), B_BUFFER_OVERFLOW);
		EXPECT_EQ(reader.BufferedBytes(), 0u);
	}
	{
		FrameReader reader;
		EXPECT_EQ(reader.Feed("\xff\xff\xff\xff", never), B_BUFFER_OVERFLOW);
	}
}

TEST(FrameReader, KnowsAStreamThatEndsInsideAFrame)
{
	FrameReader reader;
	auto ignore = [](std::string_view) { return B_OK; };
	// The frame has 14 bytes. The feeds bring 2 (half the header), then 5 (the other half and
	// "012"), then the remaining 7, which is why 3 bytes are buffered in between.
	std::string frame = Framed("0123456789");
	ASSERT_EQ(reader.Feed(std::string_view(frame).substr(0, 2), ignore), B_OK);
	EXPECT_FALSE(reader.AtFrameBoundary());
	ASSERT_EQ(reader.Feed(std::string_view(frame).substr(2, 5), ignore), B_OK);
	EXPECT_FALSE(reader.AtFrameBoundary());
	EXPECT_EQ(reader.AnnouncedLength(), 10u);
	EXPECT_EQ(reader.BufferedBytes(), 3u);
	ASSERT_EQ(reader.Feed(std::string_view(frame).substr(7), ignore), B_OK);
	EXPECT_TRUE(reader.AtFrameBoundary());
}

TEST(FrameReader, StopsAtTheFirstPayloadTheHandlerRefuses)
{
	FrameReader reader;
	std::vector<std::string> received;
	// Notes the payload before judging it, so "bad" appears among the received ones and "two",
	// which must not be offered, does not.
	auto refuseBad = [&](std::string_view payload) {
		received.emplace_back(payload);
		return payload == "bad" ? B_BAD_DATA : B_OK;
	};
	EXPECT_EQ(reader.Feed(Framed("one") + Framed("bad") + Framed("two"), refuseBad), B_BAD_DATA);
	EXPECT_EQ(received, (std::vector<std::string>{"one", "bad"}));
	// The refusal is lasting: even a well-formed frame gets the same error afterwards.
	EXPECT_EQ(reader.Feed(Framed("three"), refuseBad), B_BAD_DATA);
}

} // namespace

namespace {

TEST(FrameReader, HoldsWhatCannotBeTakenYetAndKeepsTheOrder)
{
	FrameReader reader;
	std::vector<std::string> received;
	bool full = true; // the receiver has no room at first
	// A payload put off is not noted, so "two" is listed once although it is offered several
	// times.
	auto offer = [&](std::string_view payload) {
		if (payload == "two" && full)
			return B_WOULD_BLOCK;
		received.emplace_back(payload);
		return B_OK;
	};
	// "thr" would be accepted, but has to wait behind "two" to keep the order.
	EXPECT_EQ(reader.Feed(Framed("one") + Framed("two") + Framed("thr"), offer), B_WOULD_BLOCK);
	EXPECT_TRUE(reader.IsPaused());
	// What comes meanwhile queues up behind.
	EXPECT_EQ(reader.Feed(Framed("four").substr(0, 5), offer), B_WOULD_BLOCK);
	EXPECT_EQ(reader.Resume(offer), B_WOULD_BLOCK);
	full = false;
	// Delivers "two" and "thr". Of "four" only the header and the "f" have come, and an incomplete
	// frame does not keep the reader paused.
	EXPECT_EQ(reader.Resume(offer), B_OK);
	EXPECT_FALSE(reader.IsPaused());
	EXPECT_EQ(reader.Feed(Framed("four").substr(5), offer), B_OK);
	EXPECT_EQ(received, (std::vector<std::string>{"one", "two", "thr", "four"}));
}

} // namespace
