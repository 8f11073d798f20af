// InfoView: one notice on screen. It owns its copy of the notification
// message, its texts, icon and overlay icon, its laid-out lines, its progress
// value, its identifier and the one-shot timer that removes it. The window
// creates, stacks and deletes it; it asks the window to remove it by posting
// 'ReVi'.
//
// The class is spread over files by job: InfoView.cpp (life, time-out,
// messages), InfoViewLayout.cpp (text layout, preferred size),
// InfoViewDrawing.cpp, InfoViewClick.cpp, InfoViewIcon.cpp and
// InfoViewScripting.cpp.
//
// Threads: everything runs in the notification window's thread with the
// window locked; the timer only posts into the window's queue.
#pragma once

#include <vector>

#include <Bitmap.h>
#include <Font.h>
#include <Message.h>
#include <MessageRunner.h>
#include <String.h>
#include <View.h>

#include "Bellwether.h"

class InfoWindow;

// One laid-out line: its font, its text and the start of its baseline in
// view coordinates.
struct line_struct {
	BFont font;
	BString text;
	BPoint location;
};

// The inset of the progress bar and the close box from the view's bounds,
// and the close box's edge length.
constexpr float kEdgePadding = 2.0f;
constexpr float kCloseWidth = 10.0f;

// Field of 'ReVi' next to "view" (int64): the serial of the notice meant.
inline constexpr const char* kSerialField = "serial";

class InfoView : public BView {
public:
	InfoView(InfoWindow* window, Bellwether::info_type type, const char* app, const char* title,
	         const char* text, BMessage* details);
	~InfoView() override;

	void MessageReceived(BMessage* message) override;
	BHandler* ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier, int32 form,
	                           const char* property) override;
	status_t GetSupportedSuites(BMessage* data) override;
	void AttachedToWindow() override;
	void Draw(BRect update) override;
	void MouseDown(BPoint where) override;
	void FrameResized(float width, float height) override;
	void GetPreferredSize(float* width, float* height) override;

	// Lays the three texts out for `width` (negative: the current bounds
	// width) and asks the window to re-stack. Null texts count as empty.
	void SetText(const char* app, const char* title, const char* text, float width = -1.0f);
	// The time on the kit clock when the window took the notice's message:
	// the time-out runs from there rather than from when the view is
	// attached (the window answers the sender before it makes the view).
	void SetTakenAt(bigtime_t takenAt) { fTakenAt = takenAt; }
	bool HasMessageID(const char* id) const;
	// A new bitmap `size` pixels wide from the icon fields named by
	// `prefix`, or NULL; the caller owns it (InfoViewIcon.cpp).
	BBitmap* ExtractIcon(const char* prefix, BMessage* message, int16 size);

	// Answers B_GET_PROPERTY and B_SET_PROPERTY (InfoViewScripting.cpp).
	void HandleScripting(BMessage* message);

	// The removal request for this notice, and sending it to the window.
	// The serial tells a stale request apart from a later notice that
	// happens to live at the same address; the reason ("leaveReason",
	// "clicked") is what the window tells the notice's "leaveTarget".
	BMessage RemovalMessage(int32 reason = Bellwether::kLeftDismissed,
	                        bool clicked = false) const;
	void SendRemoval(int32 reason = Bellwether::kLeftDismissed, bool clicked = false);

	// The label of a progress bar: the per cent as a whole number, " %".
	static BString ProgressLabel(float progress);

	// Read access for the window, scripting and tests.
	Bellwether::info_type Type() const { return fType; }
	float ProgressValue() const { return fProgress; }
	const BString& MessageID() const { return fMessageID; }
	const BMessage* Details() const { return fDetails; }
	const BBitmap* Icon() const { return fBitmap; }
	const BBitmap* OverlayIcon() const { return fOverlayBitmap; }
	const std::vector<line_struct*>& Lines() const { return fLines; }
	const BString& App() const { return fApp; }
	const BString& Title() const { return fTitle; }
	const BString& Text() const { return fText; }
	float ContentHeight() const { return fHeight; }
	int64 Serial() const { return fSerial; }
	bool HasTimer() const { return fRunner != NULL; }

private:
	void DrawProgress(BRect bounds, float lineHeight);
	void DrawIcons(BRect bounds, float lineHeight);
	void DrawCloseBox(BRect bounds);
	void DeleteLines();
	void RequestRestack();

	InfoWindow* fParent;
	Bellwether::info_type fType;
	// The height GetPreferredSize reports (fHeight, plus the progress bar's
	// room for a progress notice), worked out with each layout. Next to
	// fParent: a re-stack asks every notice for it.
	float fPreferredHeight;
	BMessageRunner* fRunner;
	float fProgress;
	BString fMessageID;
	BMessage* fDetails;
	BBitmap* fBitmap;
	BBitmap* fOverlayBitmap;
	std::vector<line_struct*> fLines; // last line made first; the heading line last
	BString fApp;
	BString fTitle;
	BString fText;
	float fHeight;
	// What the lines were laid out for: a resize that keeps the width (and
	// the title position) keeps them.
	float fLaidOutWidth;
	int32 fLaidOutLayout;
	int64 fSerial;
	bigtime_t fTakenAt; // -1: the time-out runs from the attachment
};
