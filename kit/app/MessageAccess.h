// Kit-internal access to a message's delivery information (target, return
// address, waiting sender), for loopers, messengers, the timer and the
// transport. Programs use the public BMessage API instead.
//
// Threads: as for the message itself (its owner's thread).
#pragma once

#include <functional>

#include "Message.h"
#include "MessagePrivate.h"

class BLooper;

namespace kit {

struct MessageAccess {
	// Looper.cpp: asks the loop of `looper` to end without asking the
	// looper (the kit's own quit message).
	static void PostQuit(BLooper& looper);
	// Looper.cpp: a callable that waits until the thread of `looper` has
	// ended (and the looper is gone); valid after the looper is deleted.
	static std::function<void()> EndWaiter(BLooper& looper);

	// Message.cpp: gives the blocks the message block pools keep back to
	// the allocator (see ReleaseIdleMemory).
	static void ShrinkBlockPools();

	static BMessage::Private& PrivateOf(BMessage& message) { return *message.fData; }
	static const BMessage::Private& PrivateOf(const BMessage& message) { return *message.fData; }
	static Delivery& DeliveryOf(BMessage& message) { return message.fData->delivery; }
	static const Delivery& DeliveryOf(const BMessage& message) { return message.fData->delivery; }

	// Hands the duty to answer (B_NO_REPLY on destruction) from `from` to
	// `to`: used when a received message is passed on unchanged.
	static void TransferReplyDuty(BMessage& from, BMessage& to)
	{
		to.fData->delivery.replyOwed = from.fData->delivery.replyOwed;
		from.fData->delivery.replyOwed = false;
	}
};

} // namespace kit
