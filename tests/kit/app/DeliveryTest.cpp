// The seam to the transport: a message that arrived flattened from another
// process is delivered with DeliverLocal by the tokens it carries, and
// answers its return address; messages that cannot be delivered, or are
// dropped unanswered, tell a waiting sender B_NO_REPLY.
#include <gtest/gtest.h>

#include <Looper.h>
#include <MessageAccess.h>
#include <Messenger.h>
#include <Port.h>
#include <Registry.h>
#include <Transport.h>

#include <atomic>
#include <chrono>
#include <vector>
#include <thread>

#include "Recorder.h"
#include "TestEnvironment.h"

using kit::test::Event;
using kit::test::Recorder;
using kit::test::RecordingLooper;

namespace {

// What the transport does on the receiving side: bytes in, message out.
std::unique_ptr<BMessage> CarryAcross(const BMessage& message)
{
	std::string flat;
	EXPECT_EQ(message.Flatten(&flat), B_OK);
	auto received = std::make_unique<BMessage>();
	EXPECT_EQ(received->Unflatten(flat.data(), ssize_t(flat.size())), B_OK);
	return received;
}

class Delivery : public testing::Test {
protected:
	void SetUp() override
	{
		looper = new RecordingLooper("receiver");
		looper->AddHandler(&handler);
		looper->AddHandler(&collector);
		looper->Run();
	}
	void TearDown() override
	{
		looper->Lock();
		looper->RemoveHandler(&handler);
		looper->RemoveHandler(&collector);
		looper->Quit();
	}

	// A message addressed by tokens, with a return address, as a sender in
	// `team` would have flattened it.
	BMessage Addressed(uint32 what, int32 handlerToken, team_id team, int32 replyPort,
	                   int32 replyHandler, bool waiting)
	{
		BMessage message(what);
		kit::Delivery& delivery = kit::MessageAccess::DeliveryOf(message);
		delivery.targetPort = looper->Port()->Token();
		delivery.targetHandler = handlerToken;
		delivery.replyTeam = team;
		delivery.replyPort = replyPort;
		delivery.replyHandler = replyHandler;
		delivery.sourceWaiting = waiting;
		return message;
	}

	RecordingLooper* looper = nullptr;
	Recorder handler{"handler"};
	Recorder collector{"collector"};
};

} // namespace

TEST_F(Delivery, ArrivedMessageKnowsItsRemoteSender)
{
	std::atomic<bool> remote{false}, waiting{false};
	std::atomic<status_t> replied{1};
	team_id elsewhere = kit::CurrentTeam() + 100000;
	handler.SetHook([&](BMessage* message) {
		remote = message->IsSourceRemote();
		waiting = message->IsSourceWaiting();
		EXPECT_EQ(message->ReturnAddress().Team(), elsewhere);
		BMessage reply(B_REPLY);
		replied = message->SendReply(&reply); // through the transport
		return true;
	});
	BMessage message = Addressed('remo', handler.Token(), elsewhere, 5, B_NULL_TOKEN, true);
	ASSERT_EQ(kit::DeliverLocal(CarryAcross(message)), B_OK);
	ASSERT_TRUE(handler.WaitFor(1));
	EXPECT_TRUE(remote);
	EXPECT_TRUE(waiting);
	EXPECT_LT(replied, 0); // no such team runs
}

TEST_F(Delivery, ReplyGoesToTheCarriedReturnAddress)
{
	handler.SetHook([](BMessage* message) {
		message->SendReply('back');
		return true;
	});
	BMessage message = Addressed('ask ', handler.Token(), kit::CurrentTeam(),
	                             looper->Port()->Token(), collector.Token(), false);
	ASSERT_EQ(kit::DeliverLocal(CarryAcross(message)), B_OK);
	ASSERT_TRUE(collector.WaitFor(1));
	EXPECT_EQ(collector.Messages()[0].what, uint32('back'));
	EXPECT_TRUE(collector.Messages()[0].IsReply());
}

TEST_F(Delivery, UndeliverableOrDroppedMessagesAnswerNoReply)
{
	// Ignored by its handler: dropping it answers the waiting sender.
	handler.SetHook([](BMessage*) { return true; });
	BMessage ignored = Addressed('ign ', handler.Token(), kit::CurrentTeam(),
	                             looper->Port()->Token(), collector.Token(), true);
	ASSERT_EQ(kit::DeliverLocal(CarryAcross(ignored)), B_OK);
	ASSERT_TRUE(collector.WaitFor(1));
	EXPECT_EQ(collector.Messages()[0].what, uint32(B_NO_REPLY));

	// Addressed to a handler that does not exist.
	BMessage lost = Addressed('lost', 999999, kit::CurrentTeam(), looper->Port()->Token(),
	                          collector.Token(), true);
	EXPECT_EQ(kit::DeliverLocal(CarryAcross(lost)), B_BAD_HANDLER);
	ASSERT_TRUE(collector.WaitFor(2));
	EXPECT_EQ(collector.Messages()[1].what, uint32(B_NO_REPLY));

	// Addressed to a port that does not exist.
	BMessage nowhere = Addressed('nowh', B_PREFERRED_TOKEN, kit::CurrentTeam(),
	                             looper->Port()->Token(), collector.Token(), true);
	kit::MessageAccess::DeliveryOf(nowhere).targetPort = 999999;
	EXPECT_EQ(kit::DeliverLocal(CarryAcross(nowhere)), B_BAD_PORT_ID);
	ASSERT_TRUE(collector.WaitFor(3));
	EXPECT_EQ(collector.Messages()[2].what, uint32(B_NO_REPLY));
}

TEST_F(Delivery, ApplicationPortTokenNamesTheApplication)
{
	// Without an application, token 0 names nothing.
	BMessage toApp('app?');
	kit::MessageAccess::DeliveryOf(toApp).targetPort = kit::kApplicationPortToken;
	kit::MessageAccess::DeliveryOf(toApp).targetHandler = B_PREFERRED_TOKEN;
	EXPECT_EQ(kit::DeliverLocal(CarryAcross(toApp)), B_BAD_PORT_ID);
}

// What a looper that passes 'note' on to another at once (as the
// notification server's application does with notices for its window)
// sees of messages from another process, with PassOnWhileIdle.
class PassOnWhileIdle : public testing::Test {
protected:
	void SetUp() override
	{
		next = new RecordingLooper("next");
		next->Run();
		first = new RecordingLooper("first");
		first->SetHook([this](BMessage* message) {
			if (message->what == 'hold') {
				inHandler.Signal();
				release.Wait();
				return true;
			}
			if (message->what != 'note')
				return false;
			passedByFirst++;
			BMessenger(next).SendMessage(message, static_cast<BHandler*>(nullptr), 0);
			return true;
		});
		first->Run();
		first->Port()->PassOnWhileIdle('note', next->Port()->Token(), next->Token());
	}
	void TearDown() override
	{
		for (BLooper* looper : {first, next}) {
			looper->Lock();
			looper->Quit();
		}
	}

	status_t Deliver(uint32 what, int32 n, int32 handler = B_PREFERRED_TOKEN)
	{
		BMessage message(what);
		message.AddInt32("n", n);
		kit::MessageAccess::DeliveryOf(message).targetPort = first->Port()->Token();
		kit::MessageAccess::DeliveryOf(message).targetHandler = handler;
		return kit::DeliverLocal(CarryAcross(message));
	}
	// Until the first looper waits with nothing in hand (its thread gets
	// there on its own; nothing to wait on but the port's state).
	void WaitUntilFirstIsIdle()
	{
		const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		while (!first->Port()->IsReaderIdle() && std::chrono::steady_clock::now() < limit)
			std::this_thread::yield();
		ASSERT_TRUE(first->Port()->IsReaderIdle());
	}
	std::vector<int32> Arrived()
	{
		std::vector<int32> numbers;
		for (const BMessage& message : next->Messages())
			numbers.push_back(message.GetInt32("n", -1));
		return numbers;
	}

	RecordingLooper* first = nullptr;
	RecordingLooper* next = nullptr;
	Event inHandler, release;
	std::atomic<int> passedByFirst{0};
};

TEST_F(PassOnWhileIdle, AnIdleLooperIsSkippedAndABusyOneKeepsTheOrder)
{
	WaitUntilFirstIsIdle();
	ASSERT_EQ(Deliver('note', 0), B_OK);
	ASSERT_TRUE(next->WaitFor(1));
	EXPECT_EQ(passedByFirst, 0);

	// Busy, the first looper gets what comes and passes it on itself; what
	// comes once it is idle again goes after all of that.
	first->PostMessage('hold');
	ASSERT_TRUE(inHandler.Wait());
	ASSERT_EQ(Deliver('note', 1), B_OK);
	ASSERT_EQ(Deliver('note', 2), B_OK);
	release.Signal();
	for (int32 n = 3; n < 50; n++)
		ASSERT_EQ(Deliver('note', n), B_OK);
	ASSERT_TRUE(next->WaitFor(50));
	std::vector<int32> expected;
	for (int32 n = 0; n < 50; n++)
		expected.push_back(n);
	EXPECT_EQ(Arrived(), expected);
	EXPECT_GE(passedByFirst, 2);
}

TEST_F(PassOnWhileIdle, OnlyTheNamedCommandForTheWholeLooperIsPassedOn)
{
	// Another command, and a message for one of its handlers, stay with the
	// first looper.
	WaitUntilFirstIsIdle();
	ASSERT_EQ(Deliver('othr', 1), B_OK);
	ASSERT_TRUE(first->WaitFor(1));
	WaitUntilFirstIsIdle();
	ASSERT_EQ(Deliver('note', 2, first->Token()), B_OK);
	ASSERT_TRUE(next->WaitFor(1));
	EXPECT_EQ(passedByFirst, 1);
	// Ended, nothing is passed on.
	first->Port()->PassOnWhileIdle(0, -1, -1);
	WaitUntilFirstIsIdle();
	ASSERT_EQ(Deliver('note', 3), B_OK);
	ASSERT_TRUE(next->WaitFor(2));
	EXPECT_EQ(passedByFirst, 2);
}

// A message passed on while both loopers are idle is answered on its
// arrival by the function given, and only then: a busy next looper, a
// sender that does not wait, or a function that declines leave the answer
// to the next looper.
struct ArrivalCase {
	const char* name;
	bool nextBusy;
	bool senderWaits;
	bool functionAnswers;
	uint32 answer; // what the sender hears: 'arrv' on arrival, 'next' from the looper
};

class AnsweredOnArrival : public PassOnWhileIdle, public testing::WithParamInterface<ArrivalCase> {
protected:
	void SetUp() override
	{
		PassOnWhileIdle::SetUp();
		answers = new RecordingLooper("answers");
		answers->Run();
		next->SetHook([this](BMessage* message) {
			if (message->what == 'hold') {
				nextInHandler.Signal();
				nextRelease.Wait();
				return true;
			}
			if (message->what != 'note')
				return false;
			nextSawAnswered = kit::Port::WasAnsweredOnArrival(*message);
			nextReplied = message->SendReply('next');
			nextGot.Signal();
			return true;
		});
		first->Port()->PassOnWhileIdle('note', next->Port()->Token(), next->Token(),
		                               [this](const BMessage& message) {
			                               asked++;
			                               EXPECT_EQ(message.GetInt32("n", -1), 7);
			                               return GetParam().functionAnswers
			                                              ? std::make_unique<BMessage>('arrv')
			                                              : nullptr;
		                               });
	}
	void TearDown() override
	{
		answers->Lock();
		answers->Quit();
		PassOnWhileIdle::TearDown();
	}
	status_t DeliverAsked(bool senderWaits)
	{
		BMessage message('note');
		message.AddInt32("n", 7);
		kit::Delivery& delivery = kit::MessageAccess::DeliveryOf(message);
		delivery.targetPort = first->Port()->Token();
		delivery.targetHandler = B_PREFERRED_TOKEN;
		delivery.replyTeam = kit::CurrentTeam();
		delivery.replyPort = answers->Port()->Token();
		delivery.replyHandler = B_PREFERRED_TOKEN;
		delivery.sourceWaiting = senderWaits;
		return kit::DeliverLocal(CarryAcross(message));
	}
	static void WaitUntilIdle(BLooper* looper)
	{
		const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		while (!looper->Port()->IsReaderIdle() && std::chrono::steady_clock::now() < limit)
			std::this_thread::yield();
		ASSERT_TRUE(looper->Port()->IsReaderIdle());
	}
	// What the sender heard, once everything sent before 'done' is in.
	uint32 Heard()
	{
		answers->PostMessage('done');
		EXPECT_TRUE(answers->WaitFor(2));
		std::vector<BMessage> heard = answers->Messages();
		EXPECT_EQ(heard.size(), 2u);
		return heard.size() > 1 ? heard.front().what : 0;
	}

	RecordingLooper* answers = nullptr;
	Event nextInHandler, nextRelease, nextGot;
	std::atomic<int> asked{0};
	std::atomic<bool> nextSawAnswered{false};
	std::atomic<status_t> nextReplied{B_ERROR};
};

TEST_P(AnsweredOnArrival, OnlyWhenBothLoopersAreIdle)
{
	const ArrivalCase& param = GetParam();
	WaitUntilFirstIsIdle();
	if (param.nextBusy) {
		next->PostMessage('hold');
		ASSERT_TRUE(nextInHandler.Wait());
	} else {
		WaitUntilIdle(next);
	}
	// Held by this thread (or busy), the next looper cannot answer before
	// it is let go.
	if (!param.nextBusy)
		next->Lock();
	ASSERT_EQ(DeliverAsked(param.senderWaits), B_OK);
	const bool onArrival = param.answer == uint32('arrv');
	if (onArrival) {
		ASSERT_TRUE(answers->WaitFor(1));
		EXPECT_EQ(answers->Messages()[0].what, uint32('arrv'));
		EXPECT_TRUE(answers->Messages()[0].IsReply());
	}
	if (!param.nextBusy)
		next->Unlock();
	nextRelease.Signal();
	ASSERT_TRUE(nextGot.Wait());
	EXPECT_EQ(passedByFirst, 0);
	EXPECT_EQ(asked, !param.nextBusy && param.senderWaits ? 1 : 0);
	// Answered on arrival, the message still reached the next looper, whose
	// own answer then goes nowhere.
	EXPECT_EQ(nextSawAnswered.load(), onArrival);
	EXPECT_EQ(nextReplied.load(), onArrival ? B_DUPLICATE_REPLY : B_OK);
	EXPECT_EQ(Heard(), param.answer);
}

INSTANTIATE_TEST_SUITE_P(
        Cases, AnsweredOnArrival,
        testing::Values(ArrivalCase{"BothIdle", false, true, true, 'arrv'},
                        ArrivalCase{"NextBusy", true, true, true, 'next'},
                        ArrivalCase{"SenderDoesNotWait", false, false, true, 'next'},
                        ArrivalCase{"FunctionDeclines", false, true, false, 'next'}),
        [](const testing::TestParamInfo<ArrivalCase>& info) { return info.param.name; });

TEST(LooperReply, NeverWaitsForAFullQueueOfItsOwnProcess)
{
	// The receiver of the answers is busy and its queue is full, as an
	// application's is while it waits to forward to its window: a looper
	// answering into it must go on (otherwise the two wait for each other).
	Event inHandler, release, answered;
	auto* busy = new RecordingLooper("busy", 1);
	busy->SetHook([&](BMessage* message) {
		if (message->what == 'hold') {
			inHandler.Signal();
			release.Wait();
			return true;
		}
		return false;
	});
	busy->Run();
	busy->PostMessage('hold');
	ASSERT_TRUE(inHandler.Wait());
	ASSERT_EQ(busy->PostMessage('fill'), B_OK);

	auto* answerer = new RecordingLooper("answerer");
	answerer->SetHook([&](BMessage* message) {
		message->SendReply('pong');
		answered.Signal();
		return true;
	});
	answerer->Run();
	BMessage ping('ping');
	ASSERT_EQ(BMessenger(answerer).SendMessage(&ping, busy), B_OK);
	EXPECT_TRUE(answered.Wait());
	release.Signal();
	ASSERT_TRUE(busy->WaitFor(2)); // 'fill' and 'pong'
	EXPECT_EQ(busy->Messages()[1].what, uint32('pong'));
	answerer->Lock();
	answerer->Quit();
	busy->Lock();
	busy->Quit();
}

TEST(LooperQuit, MessagesLeftInTheQueueAnswerNoReply)
{
	Event inHandler, release;
	auto* looper = new RecordingLooper("leaving");
	looper->SetHook([&](BMessage* message) {
		if (message->what == 'hold') {
			inHandler.Signal();
			release.Wait();
			looper->Quit(); // ends the loop after this message
		}
		return false;
	});
	looper->Run();
	looper->PostMessage('hold');
	ASSERT_TRUE(inHandler.Wait());
	BMessenger messenger(looper);
	std::atomic<uint32> answer{0};
	std::thread sender([&] {
		BMessage reply;
		if (messenger.SendMessage('wait', &reply) == B_OK)
			answer = reply.what;
	});
	while (looper->Port()->CountMessages() == 0)
		std::this_thread::yield();
	release.Signal();
	sender.join();
	EXPECT_EQ(answer, uint32(B_NO_REPLY));
}
