// Notices that leave on a sender's request, the news of a notice's leaving
// for the application its message names in "leaveTarget", and giving back
// the memory a large burst left behind. All run in the window's thread with
// the window locked.
#include <FontFace.h>
#include <IdleMemory.h>
#include <Messenger.h>

#include "Bellwether.h"
#include "BorderView.h"
#include "InfoView.h"
#include "InfoWindow.h"

using namespace Bellwether;

void InfoWindow::RemoveNotices(BMessage* message)
{
	BMessage reply(B_REPLY);
	const char* id = NULL;
	int32 removed = 0;
	if (message->FindString(kMessageIDField, &id) == B_OK) {
		// Only notices that came with an identifier match: one without
		// holds the empty string, which a request must not sweep away.
		for (auto it = fInfoViews.begin(); it != fInfoViews.end();) {
			InfoView* view = *it;
			if (!view->Details()->HasString(kMessageIDField) || !view->HasMessageID(id)) {
				++it;
				continue;
			}
			it = fInfoViews.erase(it);
			fBorder->RemoveChild(view);
			TellLeft(view, kLeftRemoved, false);
			delete view;
			removed++;
		}
	}
	if (removed > 0) {
		ReleaseBurstMemory();
		QueueResizeAll();
		reply.AddInt32(kErrorField, 0);
	} else {
		reply.what = B_MESSAGE_NOT_UNDERSTOOD;
		reply.AddInt32(kErrorField, -1);
	}
	message->SendReply(&reply, static_cast<BHandler*>(NULL), B_INFINITE_TIMEOUT);
}

void InfoWindow::ReleaseBurstMemory()
{
	// A few hundred notices leave little behind; after thousands, the
	// message blocks kept for reuse, the font caches filled with the burst's
	// texts and the freed pages inside the heap stay resident (well over
	// 100 MB after 50,000) until given back.
	constexpr size_t kBurst = 1000;
	if (!fInfoViews.empty() || fMostShown < kBurst)
		return;
	fMostShown = 0;
	fInfoViews.shrink_to_fit();
	kit::FontFace::DropCaches();
	kit::ReleaseIdleMemory();
}

void InfoWindow::TellLeft(const InfoView* view, int32 reason, bool clicked) const
{
	const char* target = NULL;
	if (view->Details()->FindString(kLeaveTargetField, &target) != B_OK || target[0] == '\0')
		return;
	BMessenger messenger(target);
	if (!messenger.IsValid())
		return;
	BMessage news(kNoticeLeft);
	news.AddString(kMessageIDField, view->MessageID().String());
	news.AddInt32(kLeaveReasonField, reason);
	news.AddBool(kClickedField, clicked);
	// No waiting: a sender that does not read its messages must not hold
	// the window up; the transport drops what it cannot deliver.
	messenger.SendMessage(&news, static_cast<BHandler*>(NULL), 0);
}
