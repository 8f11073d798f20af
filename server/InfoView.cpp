// A notice's life: construction from its message, the time-out, the
// identifier test, the removal request and destruction.
#include "InfoView.h"

#include <atomic>

#include <Messenger.h>

#include "InfoWindow.h"

using namespace Bellwether;

namespace {

// Serials of notices, unique for the life of the process.
std::atomic<int64> sNextSerial{1};

bool BackgroundFor(info_type type, rgb_color* color)
{
	switch (type) {
		case Information:
		case Progress:
			*color = {218, 218, 218, 255};
			return true;
		case Important:
			*color = {255, 255, 255, 255};
			return true;
		case Error:
			*color = {255, 0, 0, 255};
			return true;
		default:
			// Other types keep the platform's default view colour.
			return false;
	}
}

} // namespace

InfoView::InfoView(InfoWindow* window, info_type type, const char* app, const char* title,
                   const char* text, BMessage* details)
    : BView(BRect(0, 0, window->ViewWidth(), 1.0f), "InfoView", B_FOLLOW_LEFT_RIGHT,
            B_WILL_DRAW | B_FULL_UPDATE_ON_RESIZE | B_FRAME_EVENTS),
      fParent(window), fType(type), fPreferredHeight(0.0f), fRunner(NULL), fProgress(0.0f), fDetails(details),
      fBitmap(NULL), fOverlayBitmap(NULL), fHeight(0.0f), fLaidOutWidth(-1.0f), fLaidOutLayout(-1),
      fSerial(sNextSerial.fetch_add(1, std::memory_order_relaxed)), fTakenAt(-1)
{
	const int16 iconSize = window->IconSize();
	fBitmap = ExtractIcon(kIconPrefix, fDetails, iconSize);
	fOverlayBitmap = ExtractIcon(kOverlayIconPrefix, fDetails, static_cast<int16>(iconSize / 4));

	const char* id;
	if (fDetails->FindString(kMessageIDField, &id) == B_OK)
		fMessageID = id;
	float progress;
	if (fDetails->FindFloat(kProgressField, &progress) == B_OK)
		fProgress = progress;

	// Laid out at once at the width the window's column gives it, and
	// given that width, so that the re-stack that places it (which resizes
	// it to the column) does not lay its lines out a second time.
	const float width = window->NoticeWidth();
	SetText(app, title, text, width);
	ResizeTo(width, fPreferredHeight);

	rgb_color background;
	if (BackgroundFor(fType, &background))
		SetViewColor(background);
}

InfoView::~InfoView()
{
	// The runner goes first, so that it posts nothing more.
	delete fRunner;
	delete fDetails;
	delete fBitmap;
	delete fOverlayBitmap;
	DeleteLines();
}

void InfoView::AttachedToWindow()
{
	int32 timeout;
	if (fDetails->FindInt32(kTimeoutField, &timeout) != B_OK)
		timeout = fParent->DisplayTime();
	const bigtime_t delay = static_cast<bigtime_t>(timeout) * 1000000;
	// No time-out (0 or less): the notice stays until clicked or replaced.
	if (delay > 0 && fRunner == NULL) {
		BMessage removal = RemovalMessage(kLeftTimedOut);
		if (fTakenAt >= 0)
			fRunner = new BMessageRunner(BMessenger(Window()), removal, delay, 1, fTakenAt);
		else
			fRunner = new BMessageRunner(BMessenger(Window()), &removal, delay, 1);
	}
}

bool InfoView::HasMessageID(const char* id) const
{
	return fMessageID == id;
}

BMessage InfoView::RemovalMessage(int32 reason, bool clicked) const
{
	BMessage removal(kRemoveView);
	removal.AddPointer(kViewField, this);
	removal.AddInt64(kSerialField, fSerial);
	removal.AddInt32(kLeaveReasonField, reason);
	removal.AddBool(kClickedField, clicked);
	return removal;
}

void InfoView::SendRemoval(int32 reason, bool clicked)
{
	BMessage removal = RemovalMessage(reason, clicked);
	BMessenger(fParent).SendMessage(&removal, static_cast<BHandler*>(NULL), B_INFINITE_TIMEOUT);
}

void InfoView::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case B_GET_PROPERTY:
		case B_SET_PROPERTY:
			HandleScripting(message);
			break;
		case kRemoveView:
			SendRemoval();
			break;
		default:
			BView::MessageReceived(message);
			break;
	}
}

void InfoView::DeleteLines()
{
	for (line_struct* line : fLines)
		delete line;
	fLines.clear();
}
