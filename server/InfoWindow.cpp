// The notification window's life and its message handling: accepting,
// replacing and removing notices, quitting with the application. Stacking is
// in InfoWindowStacking.cpp, the settings in InfoWindowSettings.cpp.
#include "InfoWindow.h"

#include <algorithm>

#include <Application.h>
#include <Messenger.h>
#include <Port.h>

#include "Bellwether.h"
#include "BorderView.h"
#include "InfoApp.h"
#include "InfoView.h"
#include "Settings.h"

using namespace Bellwether;

InfoWindow::InfoWindow()
    : BWindow(BRect(10, 10, 20, 20), "InfoWindow", B_BORDERED_WINDOW, B_AVOID_FRONT | B_AVOID_FOCUS,
              B_CURRENT_WORKSPACE),
      fBorder(NULL), fWidth(kDefaultWidth), fIconSize(kDefaultIconSize),
      fDisplayTime(kDefaultDisplayTime), fLayout(kDefaultLayout)
{
	SetWorkspaces(B_ALL_WORKSPACES);
	fBorder = new BorderView(Bounds(), "Bellwether");
	AddChild(fBorder);
	// The first Show starts the window's thread; it stays hidden until the
	// first notice is placed. Locked, the new thread draws nothing of the
	// window in between.
	Lock();
	Show();
	Hide();
	Unlock();
	LoadSettings(true);
	Lock();
	PrepareFirstNotice();
	Unlock();
}

InfoWindow::~InfoWindow()
{
	// The notices go with the view hierarchy; the list only points at them.
	fInfoViews.clear();
}

InfoView* InfoWindow::InfoViewAt(int32 index) const
{
	if (index < 0 || index >= CountInfoViews())
		return NULL;
	return fInfoViews[index];
}

bool InfoWindow::QuitRequested()
{
	// The server ends with its window.
	BMessenger(be_app).SendMessage(B_QUIT_REQUESTED);
	return BWindow::QuitRequested();
}

void InfoWindow::WorkspaceActivated(int32 /*workspace*/, bool active)
{
	if (active)
		ResizeAll();
}

void InfoWindow::ScreenChanged(BRect /*screenFrame*/, color_space /*depth*/)
{
	// The monitor changed size or place: re-placed as for a workspace switch.
	ResizeAll();
}

void InfoWindow::WillUpdate()
{
	// A frame is about to be drawn: the owed re-stack goes first, and the
	// passes after it until the notices' sizes settle (a notice that changes
	// width re-lays out and may change height; the pass after it stacks the
	// new height). A layout that keeps changing is left to the queued request.
	const int kMostPasses = 4;
	for (int pass = 0; fRestackDue && pass < kMostPasses; pass++)
		ResizeAll();
}

void InfoWindow::MessageReceived(BMessage* message)
{
	if (fRestackDue && !fRestackQueued)
		RequestRestack();
	switch (message->what) {
		case B_NODE_MONITOR:
			LoadSettings(false);
			break;
		case kResizeToFit:
			fRestackQueued = false;
			// A re-stack made since the request (before a frame) covered it.
			if (fRestackDue)
				ResizeAll();
			break;
		case B_COUNT_PROPERTIES:
			CountProperties(message);
			break;
		case kNotificationMessage:
			// The sound comes first and does not depend on the verdict: a
			// rejected notice with a valid type still sounds. A notice made
			// through scripting (B_CREATE_PROPERTY) is silent, and one
			// answered on its arrival sounded then.
			if (!kit::Port::WasAnsweredOnArrival(*message))
				PlayNoticeSound(message);
			AddInfoView(message);
			break;
		case B_CREATE_PROPERTY:
			AddInfoView(message);
			break;
		case kRemoveView:
			RemoveInfoView(message);
			QueueResizeAll();
			break;
		case kRemoveNotices:
			RemoveNotices(message);
			break;
		default:
			BWindow::MessageReceived(message);
			break;
	}
}

BMessage NoticeVerdict(const BMessage* notice)
{
	auto has = [notice](const char* name) {
		const char* value;
		return notice->FindString(name, &value) == B_OK;
	};
	// Every lookup is made, whatever the earlier ones found.
	const bool hasContent = has(kContentField);
	const bool hasTitle = has(kTitleField);
	const bool hasApp = has(kAppField) || has(kAppTitleField);
	BMessage verdict(B_REPLY);
	if (!hasContent || !hasTitle || !hasApp) {
		verdict.what = B_MESSAGE_NOT_UNDERSTOOD;
		verdict.AddInt32(kErrorField, -1);
	} else {
		verdict.AddInt32(kErrorField, 0);
	}
	return verdict;
}

void InfoWindow::AddInfoView(BMessage* message)
{
	// The time-out runs from here, whenever the view is made.
	const bigtime_t takenAt = system_time();
	// A notice that came while the application and this window were idle
	// was answered on its arrival already (InfoApp); the answer here then
	// goes nowhere.
	BMessage reply = NoticeVerdict(message);
	if (reply.what != B_REPLY) {
		message->SendReply(&reply, static_cast<BHandler*>(NULL), B_INFINITE_TIMEOUT);
		return;
	}

	int8 type;
	if (message->FindInt8(kTypeField, &type) != B_OK)
		type = Information;
	const char* content = message->GetString(kContentField, "");
	const char* title = message->GetString(kTitleField, "");
	const char* app = NULL;
	if (message->FindString(kAppField, &app) != B_OK)
		app = message->GetString(kAppTitleField, "");

	// The verdict depends on the message alone (NoticeVerdict). With nothing
	// else waiting (a notice after a quiet moment, the usual case) the answer
	// goes out now, so the sender waits neither for the view to be made nor
	// for the re-stack and the Deskbar's frame. The replacement, the making,
	// the adding and the re-stack still come in this same handling, before
	// the window handles anything else: whatever the sender asks after the
	// answer finds the notice added, stacked and the window shown.
	const bool answerFirst = Port()->CountMessages() == 0;
	if (answerFirst)
		message->SendReply(&reply, static_cast<BHandler*>(NULL), B_INFINITE_TIMEOUT);

	const char* id;
	if (message->FindString(kMessageIDField, &id) == B_OK) {
		// The earliest notice with an equal identifier is replaced; the
		// re-stack below covers both changes.
		for (auto it = fInfoViews.begin(); it != fInfoViews.end(); ++it) {
			if ((*it)->HasMessageID(id)) {
				InfoView* old = *it;
				fInfoViews.erase(it);
				old->RemoveSelf();
				delete old;
				break;
			}
		}
	}
	InfoView* view = new InfoView(this, static_cast<info_type>(type), app, title, content,
	                              new BMessage(*message));
	view->SetTakenAt(takenAt);
	fInfoViews.push_back(view);
	fMostShown = std::max(fMostShown, fInfoViews.size());
	// It starts where the re-stack puts the newest notice, so that adding it
	// marks only its own place for drawing (not the title strip at the
	// window's top left, where a view is made).
	float titleWidth, titleHeight;
	fBorder->GetPreferredSize(&titleWidth, &titleHeight);
	view->MoveTo(fBorder->BorderSize(), titleHeight - fBorder->BorderSize());
	// Drawn only after the re-stack has put it in its place: the re-stack
	// comes before any frame is presented (WillUpdate). Attaching it starts
	// its time-out, counted from takenAt.
	fBorder->AddChild(view);
	if (answerFirst) {
		ResizeAll();
		return;
	}
	// More waits: the re-stack is owed, and its request is queued before
	// the answer goes out (QueueResizeAll).
	RequestRestack();
	message->SendReply(&reply, static_cast<BHandler*>(NULL), B_INFINITE_TIMEOUT);
}

void InfoWindow::QueueResizeAll()
{
	// With nothing else waiting (the usual case) the window re-stacks at
	// once. While more messages wait, the re-stack is owed instead, so that
	// a burst of notices or time-outs costs one re-stack and not one per
	// notice, each over all notices; it is made before the next frame is
	// presented, or when its request comes up in the queue. The request is
	// posted before the answer to a notice goes out, so anything a sender
	// does after the answer finds the window stacked.
	if (Port()->CountMessages() == 0) {
		ResizeAll();
		return;
	}
	RequestRestack();
}

void InfoWindow::RequestRestack()
{
	if (fSizingNotice) {
		fNoticeAskedRestack = true;
		return;
	}
	fRestackDue = true;
	if (fRestackQueued)
		return;
	// Never wait for room in the queue: this is the window's own thread, the
	// only one that makes room there. A full queue leaves the re-stack owed;
	// the next message handled or frame drawn makes it.
	BMessage request(kResizeToFit);
	if (BMessenger(this).SendMessage(&request, static_cast<BHandler*>(NULL), 0) == B_OK)
		fRestackQueued = true;
}

void InfoWindow::RemoveInfoView(BMessage* message)
{
	void* pointer = NULL;
	if (message->FindPointer(kViewField, &pointer) != B_OK)
		return;
	// Only a notice still in the list is touched: the pointer is compared,
	// never followed. A request made for an earlier notice that lived at the
	// same address carries that notice's serial and is ignored.
	InfoView* wanted = static_cast<InfoView*>(pointer);
	auto it = fInfoViews.end();
	int64 serial;
	if (message->FindInt64(kSerialField, &serial) == B_OK) {
		it = std::lower_bound(
		        fInfoViews.begin(), fInfoViews.end(), serial,
		        [](const InfoView* view, int64 value) { return view->Serial() < value; });
		if (it != fInfoViews.end() && ((*it)->Serial() != serial || *it != wanted))
			it = fInfoViews.end();
	} else {
		it = std::find(fInfoViews.begin(), fInfoViews.end(), wanted);
	}
	if (it == fInfoViews.end())
		return;
	InfoView* view = *it;
	fInfoViews.erase(it);
	fBorder->RemoveChild(view);
	TellLeft(view, message->GetInt32(kLeaveReasonField, kLeftDismissed),
	         message->GetBool(kClickedField, false));
	delete view;
	ReleaseBurstMemory();
}
