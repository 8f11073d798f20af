// kit::Port: a looper that forwards without waiting asks to be told when a
// full queue has room again: the notice comes once, when a read makes room,
// at once when there is room already, or when the port closes.
#include <gtest/gtest.h>

#include <Messenger.h>
#include <Port.h>

#include <deque>
#include <memory>

namespace {

struct Ports {
	std::shared_ptr<kit::Port> full = kit::Port::Create(2);
	std::shared_ptr<kit::Port> listener = kit::Port::Create(8);

	Ports()
	{
		for (int i = 0; i < 2; i++) {
			auto message = std::make_unique<BMessage>('fill');
			EXPECT_EQ(full->Write(message, 0), B_OK);
		}
	}
	void Listen() { full->NotifyWhenWritable(listener->Token(), B_PREFERRED_TOKEN, 'room'); }
	// The notices that reached the listener.
	int32 Notices()
	{
		int32 count = 0;
		std::unique_ptr<BMessage> message;
		while (listener->Read(&message, 0) == B_OK) {
			EXPECT_EQ(message->what, uint32('room'));
			count++;
		}
		return count;
	}
};

} // namespace

TEST(Port, ToldOnceWhenAReadMakesRoom)
{
	Ports ports;
	ports.Listen();
	EXPECT_EQ(ports.Notices(), 0);
	std::unique_ptr<BMessage> message;
	ASSERT_EQ(ports.full->Read(&message, 0), B_OK);
	EXPECT_EQ(ports.Notices(), 1);
	ASSERT_EQ(ports.full->Read(&message, 0), B_OK);
	EXPECT_EQ(ports.Notices(), 0); // one request, one notice
}

TEST(Port, ToldAtOnceWhenThereIsRoomAlready)
{
	Ports ports;
	std::deque<std::unique_ptr<BMessage>> taken;
	ASSERT_EQ(ports.full->ReadAll(taken, 0), B_OK);
	ports.Listen();
	EXPECT_EQ(ports.Notices(), 1);
}

TEST(Port, ToldWhenThePortCloses)
{
	Ports ports;
	ports.Listen();
	ports.full->Close();
	EXPECT_EQ(ports.Notices(), 1);
}

TEST(Port, TheNoticeGoesPastAFullListener)
{
	// The listener may be the looper whose queue is full, waiting for the
	// reader of the port that tells it.
	Ports ports;
	for (int i = 0; i < ports.listener->Capacity(); i++) {
		auto message = std::make_unique<BMessage>('room');
		ASSERT_EQ(ports.listener->Write(message, 0), B_OK);
	}
	ports.Listen();
	std::unique_ptr<BMessage> message;
	ASSERT_EQ(ports.full->Read(&message, 0), B_OK);
	EXPECT_EQ(ports.Notices(), ports.listener->Capacity() + 1);
}
