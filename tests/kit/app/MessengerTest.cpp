// BMessenger to local targets and BMessage replies: asynchronous and
// synchronous sends, time-outs, dropped messages, forwarding, and targets
// that are gone.
#include <gtest/gtest.h>

#include <Clock.h>
#include <Looper.h>
#include <Messenger.h>

#include <atomic>
#include <thread>

#include <Port.h>

#include "Recorder.h"
#include "TestEnvironment.h"

using kit::test::Event;
using kit::test::Recorder;
using kit::test::RecordingLooper;

namespace {

// A looper with one extra handler, quit at the end of the test.
class Fixture : public testing::Test {
protected:
	void SetUp() override
	{
		looper = new RecordingLooper("target");
		looper->AddHandler(&handler);
		looper->Run();
	}
	void TearDown() override
	{
		looper->Lock();
		looper->RemoveHandler(&handler);
		looper->Quit();
	}

	RecordingLooper* looper = nullptr;
	Recorder handler{"handler"};
};

class MessengerTest : public Fixture {};

} // namespace

TEST_F(MessengerTest, AddressesAHandlerOrThePreferredHandler)
{
	status_t status;
	BMessenger toHandler(&handler, NULL, &status);
	ASSERT_EQ(status, B_OK);
	EXPECT_TRUE(toHandler.IsValid());
	EXPECT_TRUE(toHandler.IsTargetLocal());
	BLooper* found;
	EXPECT_EQ(toHandler.Target(&found), &handler);
	EXPECT_EQ(found, looper);

	BMessenger toLooper(NULL, looper);
	EXPECT_EQ(toLooper.Target(&found), nullptr); // the preferred handler
	EXPECT_EQ(found, looper);
	EXPECT_NE(toLooper, toHandler);
	EXPECT_EQ(toHandler, BMessenger(&handler));

	ASSERT_EQ(toHandler.SendMessage('tohd'), B_OK);
	ASSERT_EQ(toLooper.SendMessage('tolp'), B_OK);
	ASSERT_TRUE(handler.WaitFor(1));
	ASSERT_TRUE(looper->WaitFor(1));
	EXPECT_EQ(handler.Messages()[0].what, uint32('tohd'));
	EXPECT_EQ(looper->Messages()[0].what, uint32('tolp'));

	BHandler loose;
	BMessenger(&loose, NULL, &status);
	EXPECT_EQ(status, B_MISMATCHED_VALUES);
	BMessenger((const BHandler*)NULL, NULL, &status);
	EXPECT_EQ(status, B_BAD_VALUE);
	EXPECT_FALSE(BMessenger().IsValid());
	EXPECT_EQ(BMessenger().SendMessage('none'), B_BAD_PORT_ID);
}

TEST_F(MessengerTest, AHandlerThatIsGoneFailsCleanly)
{
	auto* temporary = new Recorder("temporary");
	looper->Lock();
	looper->AddHandler(temporary);
	looper->Unlock();
	BMessenger messenger(temporary);
	ASSERT_TRUE(messenger.IsValid());
	looper->Lock();
	looper->RemoveHandler(temporary);
	looper->Unlock();
	EXPECT_FALSE(messenger.IsValid());
	EXPECT_EQ(messenger.SendMessage('gone'), B_BAD_HANDLER);
	delete temporary;
	EXPECT_EQ(messenger.SendMessage('gone'), B_BAD_HANDLER);
	BLooper* found;
	EXPECT_EQ(messenger.Target(&found), nullptr);
}

TEST_F(MessengerTest, SynchronousSendGetsTheReply)
{
	handler.SetHook([](BMessage* message) {
		EXPECT_TRUE(message->IsSourceWaiting());
		EXPECT_FALSE(message->IsSourceRemote());
		BMessage reply(B_REPLY);
		reply.AddInt32("result", message->GetInt32("value", 0) * 2);
		EXPECT_EQ(message->SendReply(&reply), B_OK);
		EXPECT_EQ(message->SendReply(&reply), B_DUPLICATE_REPLY);
		return true;
	});
	BMessage request('dbl ');
	request.AddInt32("value", 21);
	BMessage reply;
	ASSERT_EQ(BMessenger(&handler).SendMessage(&request, &reply), B_OK);
	EXPECT_EQ(reply.what, uint32(B_REPLY));
	EXPECT_EQ(reply.GetInt32("result", 0), 42);
	EXPECT_TRUE(reply.IsReply());
	EXPECT_FALSE(request.IsSourceWaiting()); // the sender's message is untouched
}

TEST_F(MessengerTest, DroppedMessageAnswersNoReply)
{
	// The handler returns without answering: deleting the message tells
	// the waiting sender.
	handler.SetHook([](BMessage*) { return true; });
	BMessage reply;
	ASSERT_EQ(BMessenger(&handler).SendMessage('drop', &reply), B_OK);
	EXPECT_EQ(reply.what, uint32(B_NO_REPLY));

	// So does a handler that vanishes while the message waits in the queue.
	Event inHandler, release;
	looper->SetHook([&](BMessage* message) {
		if (message->what == 'hold') {
			inHandler.Signal();
			release.Wait();
		}
		return false;
	});
	auto* doomed = new Recorder("doomed");
	looper->Lock();
	looper->AddHandler(doomed);
	looper->Unlock();
	looper->PostMessage('hold');
	ASSERT_TRUE(inHandler.Wait());
	std::atomic<uint32> answer{0};
	std::thread sender([&] {
		BMessage r;
		BMessenger(doomed).SendMessage('late', &r);
		answer = r.what;
	});
	// Once the message is queued, take the handler away.
	while (looper->Port()->CountMessages() == 0)
		std::this_thread::yield();
	looper->RemoveHandler(doomed); // looper held by its own thread; safe here for the test
	delete doomed;
	release.Signal();
	sender.join();
	EXPECT_EQ(answer, uint32(B_NO_REPLY));
}

TEST_F(MessengerTest, ReplyTimeOutOnTheKitClock)
{
	kit::ScopedManualClock clock;
	Event release;
	std::unique_ptr<BMessage> held;
	BLooper* raw = looper;
	handler.SetHook([&](BMessage*) {
		held.reset(raw->DetachCurrentMessage()); // answered later, or never
		return true;
	});
	std::atomic<status_t> result{1};
	std::thread sender([&] {
		BMessage request('slow');
		BMessage reply;
		result = BMessenger(&handler).SendMessage(&request, &reply, B_INFINITE_TIMEOUT, 2'000'000);
	});
	while (result == 1) {
		clock->Advance(100'000);
		std::this_thread::yield();
	}
	sender.join();
	EXPECT_EQ(result, B_TIMED_OUT);
	BMessage request('now ');
	BMessage reply;
	EXPECT_EQ(BMessenger(&handler).SendMessage(&request, &reply, B_INFINITE_TIMEOUT, 0),
	          B_TIMED_OUT);
	// Wait until the looper has taken 'now ' too, so that nothing is still in
	// flight into `held` when the test ends.
	for (bool taken = false; !taken; std::this_thread::yield()) {
		looper->Lock();
		taken = held && held->what == 'now ';
		looper->Unlock();
	}
	looper->Lock();
	held.reset(); // the answer has nowhere to go now; nothing breaks
	looper->Unlock();
}

TEST_F(MessengerTest, SynchronousSendToOwnLooperIsRefused)
{
	std::atomic<status_t> result{1};
	handler.SetHook([&](BMessage* message) {
		if (message->what == 'self') {
			BMessage reply;
			result = BMessenger(&handler).SendMessage('echo', &reply);
		}
		return false;
	});
	BMessenger(&handler).SendMessage('self');
	ASSERT_TRUE(handler.WaitFor(1));
	EXPECT_EQ(result, B_WOULD_BLOCK);
}

TEST_F(MessengerTest, AsynchronousReplyGoesToTheReplyHandler)
{
	auto* other = new RecordingLooper("other");
	Recorder replies("replies");
	other->AddHandler(&replies);
	other->Run();
	handler.SetHook([](BMessage* message) {
		EXPECT_FALSE(message->IsSourceWaiting());
		BMessage reply('answ');
		message->SendReply(&reply);
		return true;
	});
	ASSERT_EQ(BMessenger(&handler).SendMessage('ask ', &replies), B_OK);
	ASSERT_TRUE(replies.WaitFor(1));
	EXPECT_EQ(replies.Messages()[0].what, uint32('answ'));
	EXPECT_TRUE(replies.Messages()[0].IsReply());
	other->Lock();
	other->RemoveHandler(&replies);
	other->Quit();
}

TEST_F(MessengerTest, ForwardingKeepsTheReturnAddress)
{
	// A relay looper passes every message on to the handler with no reply
	// handler of its own; the handler's answer reaches the first sender.
	auto* relay = new RecordingLooper("relay");
	BMessenger onward(&handler);
	relay->SetHook([&](BMessage* message) {
		EXPECT_EQ(onward.SendMessage(message), B_OK);
		return true;
	});
	relay->Run();
	handler.SetHook([](BMessage* message) {
		// Passed on unchanged, the message still says its first sender waits.
		EXPECT_EQ(message->IsSourceWaiting(), message->what == 'fwd ');
		BMessage reply(B_REPLY);
		reply.AddString("from", "handler");
		message->SendReply(&reply);
		return true;
	});
	BMessage reply;
	ASSERT_EQ(BMessenger(relay).SendMessage('fwd ', &reply), B_OK);
	EXPECT_EQ(reply.what, uint32(B_REPLY));
	EXPECT_STREQ(reply.GetString("from", ""), "handler");

	// Naming a reply handler when passing it on replaces the address: the
	// first sender then hears B_NO_REPLY when the relay drops its message.
	Recorder collector("collector");
	relay->Lock();
	relay->AddHandler(&collector);
	relay->SetHook([&](BMessage* message) {
		if (message->what == 'fwd2')
			onward.SendMessage(message, &collector);
		return true;
	});
	relay->Unlock();
	ASSERT_EQ(BMessenger(relay).SendMessage('fwd2', &reply), B_OK);
	EXPECT_EQ(reply.what, uint32(B_NO_REPLY));
	ASSERT_TRUE(collector.WaitFor(1));
	EXPECT_STREQ(collector.Messages()[0].GetString("from", ""), "handler");
	relay->Lock();
	relay->RemoveHandler(&collector);
	relay->Quit();
}

TEST_F(MessengerTest, ReplyToAReplyWaitsForTheSecondAnswer)
{
	auto* asker = new RecordingLooper("asker");
	Recorder done("done");
	asker->AddHandler(&done);
	asker->SetHook([&](BMessage* message) {
		if (message->what == 'hey?') {
			BMessage second;
			BMessage reply('rep1');
			EXPECT_EQ(message->SendReply(&reply, &second), B_OK);
			EXPECT_EQ(second.what, uint32('rep2'));
			done.MessageReceived(&second);
		}
		return true;
	});
	asker->Run();
	handler.SetHook([&](BMessage* message) {
		if (message->what == 'rep1') {
			EXPECT_TRUE(message->IsSourceWaiting());
			message->SendReply('rep2');
		}
		return true;
	});
	ASSERT_EQ(BMessenger(asker).SendMessage('hey?', &handler), B_OK);
	ASSERT_TRUE(done.WaitFor(1));
	asker->Lock();
	asker->RemoveHandler(&done);
	asker->Quit();
}
