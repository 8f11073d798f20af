// InfoWindow: the server's one window. It holds every notice shown (one
// InfoView each, children of its BorderView), accepts or rejects
// notification messages, replaces a notice by identifier, removes notices
// on 'ReVi', stacks them newest on top and places itself beside the desktop
// panel, and owns the four settings, which it reloads whenever the settings
// file changes.
//
// Threads: constructed in the application's thread; from then on every
// message is handled in the window's own thread with the window locked.
// The one value read from another thread is the icon size (the
// application's 'bwGS' answer): it is a std::atomic<int16> that a reload
// stores only once its new value is known. NoticeVerdict may be called from
// any thread.
#pragma once

#include <atomic>
#include <deque>

#include <Window.h>

class BNode;
class BorderView;
class InfoView;

// The answer to a notification message, which depends on the message alone:
// B_REPLY with "error" 0 when it has a "content", a "title" and an "app" (or
// else an "appTitle"), B_MESSAGE_NOT_UNDERSTOOD with "error" -1 otherwise.
BMessage NoticeVerdict(const BMessage* notice);

class InfoWindow : public BWindow {
public:
	InfoWindow();
	~InfoWindow() override;

	void MessageReceived(BMessage* message) override;
	BHandler* ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier, int32 what,
	                           const char* property) override;
	bool QuitRequested() override;
	void WorkspaceActivated(int32 workspace, bool active) override;
	void ScreenChanged(BRect screenFrame, color_space depth) override;
	void WillUpdate() override;

	// Stacking and placement (InfoWindowStacking.cpp).
	void ResizeAll();
	// Gives one notice `width` and the height it wants (InfoWindowStacking.cpp).
	void SizeNotice(InfoView* view, float width);
	void PopupAnimation(float width, float height);

	// Makes fonts, the panel's place and the display's resources for the
	// window ready before the first notice comes (InfoWindowStart.cpp).
	void PrepareFirstNotice();

	// Settings (InfoWindowSettings.cpp).
	void LoadSettings(bool watch);
	void WriteDefaultSettings(BNode* node, bool width, bool iconSize, bool displayTime,
	                          bool titlePosition);
	// Watches the settings file `node` when it is not the one watched
	// already, and the folder that holds it on the first call.
	status_t WatchSettings(BNode& node, const char* folder);
	float ViewWidth() const { return fWidth; }
	// The width the re-stack gives each notice: the border view's less its
	// frame on both sides (InfoWindowStacking.cpp); call with the window
	// locked.
	float NoticeWidth() const;
	int16 IconSize() const { return fIconSize.load(std::memory_order_relaxed); }
	int32 DisplayTime() const { return fDisplayTime; }
	int32 Layout() const { return fLayout; }

	// The notices shown, index 0 the earliest; call with the window locked.
	int32 CountInfoViews() const { return static_cast<int32>(fInfoViews.size()); }
	InfoView* InfoViewAt(int32 index) const;
	BorderView* Border() const { return fBorder; }

	// A notice's size or layout changed. The window decides when to
	// re-stack: once for all the requests of a batch of messages, and always
	// before the next frame is presented (WillUpdate), so that no frame shows
	// a replaced notice's slot empty or a new notice where it was made.
	void RequestRestack();
	// Whether a re-stack is owed or its request waits in the queue.
	bool RestackPending() const { return fRestackQueued || fRestackDue; }

	// Answers a B_COUNT_PROPERTIES request for "message" (WindowScripting.cpp).
	void CountProperties(BMessage* message);

private:
	void AddInfoView(BMessage* message);
	void QueueResizeAll();
	void RemoveInfoView(BMessage* message);
	// Removal by identifier and telling a notice's "leaveTarget" that it
	// left (InfoWindowRemoval.cpp).
	void RemoveNotices(BMessage* message);
	void TellLeft(const InfoView* view, int32 reason, bool clicked) const;
	// Called after notices left: once the last notice of a large burst is
	// gone, what the burst left in the process's heap goes back.
	void ReleaseBurstMemory();

	// In the order the notices came, which is also the order of their
	// serials (each is made and appended in this thread): a notice that
	// leaves is found by binary search, and the earliest, the usual one to
	// time out, leaves the front at no cost.
	std::deque<InfoView*> fInfoViews;
	size_t fMostShown = 0; // notices shown at once since the last release
	BorderView* fBorder;
	float fWidth;
	std::atomic<int16> fIconSize;
	int32 fDisplayTime;
	int32 fLayout;
	// The settings file node being watched, so that a file replaced or
	// re-created while the server runs is watched in its turn.
	dev_t fSettingsDevice = -1;
	ino_t fSettingsNode = 0;
	bool fWatchingSettings = false;
	// Re-stack state, the window's own: fRestackDue while a re-stack is
	// owed, fRestackQueued while its request ('IWrf') waits in the queue.
	bool fRestackQueued = false;
	bool fRestackDue = false;
	// While the re-stack sizes one notice, that notice's own requests are
	// noted here instead: the re-stack settles it before it goes on.
	bool fSizingNotice = false;
	bool fNoticeAskedRestack = false;
};
