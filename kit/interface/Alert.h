// BAlert: a small modal window with a text and up to three buttons. Go()
// shows it and waits until a button is chosen, then returns the button's
// index (0 for the first) and deletes the alert.
//
// On the x11 display the alert is a real window of its own (its looper runs
// its own thread), so the thread that calls Go() simply waits. On the
// headless display nobody can answer: Go() writes "<title>: <text>" and the
// buttons to standard error and returns 0 at once.
//
// Threads: Go() from any thread except the alert's own.
#pragma once

#include <vector>

#include "String.h"
#include "Window.h"

enum alert_type {
	B_EMPTY_ALERT = 0,
	B_INFO_ALERT,
	B_IDEA_ALERT,
	B_WARNING_ALERT,
	B_STOP_ALERT,
};

enum button_width {
	B_WIDTH_AS_USUAL,
	B_WIDTH_FIXED,
	B_WIDTH_FROM_WIDEST,
	B_WIDTH_FROM_LABEL,
};

class BAlert : public BWindow {
public:
	BAlert(const char* title, const char* text, const char* button1, const char* button2 = NULL,
	       const char* button3 = NULL, button_width width = B_WIDTH_AS_USUAL,
	       alert_type type = B_INFO_ALERT);
	virtual ~BAlert();

	// Shows the alert, waits for a button and returns its index (-1 when the
	// alert could not be shown); deletes the alert in every case.
	int32 Go();

	const char* Text() const { return fText.String(); }
	int32 CountButtons() const { return static_cast<int32>(fButtons.size()); }
	alert_type Type() const { return fAlertType; }

	virtual void MessageReceived(BMessage* message);
	// A request to close the alert counts as its last button.
	virtual bool QuitRequested();

private:
	BString fText;
	std::vector<BString> fButtons;
	button_width fWidth;
	alert_type fAlertType;
	struct Wait;
	std::shared_ptr<Wait> fWait;
};
