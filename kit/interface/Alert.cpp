// BAlert: asks the display to run the alert (headless: standard error), or
// shows itself as a small modal window of kit views and waits for a button.
#include "Alert.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "DisplayBackend.h"
#include "Font.h"
#include "View.h"

namespace {

// Posted by a button to its window, with the button's position in the int32 field "index".
enum : uint32 { kMsgAlertButton = '_ABT' };

// kTextLeft keeps the text clear of the mark, whose right edge is at 46.
const float kMargin = 10, kTextLeft = 55, kButtonHeight = 24, kButtonSpacing = 10;

// Breaks `text` into lines no wider than `width` in `font` (at spaces and
// newlines; a word wider than the line stays whole).
std::vector<std::string> WrapText(const char* text, const BFont& font, float width)
{
	std::vector<std::string> lines;
	std::string all = text ? text : "";
	size_t start = 0;
	// The comparison includes the end, so empty text gives one empty line and "a\n" gives "a" and
	// an empty line.
	while (start <= all.size()) {
		size_t end = all.find('\n', start);
		std::string paragraph = all.substr(start, end == std::string::npos ? end : end - start);
		std::string line;
		size_t i = 0;
		while (i <= paragraph.size()) {
			size_t space = paragraph.find(' ', i);
			std::string word = paragraph.substr(i, space == std::string::npos ? space : space - i);
			std::string candidate = line.empty() ? word : line + " " + word;
			// A word is taken without measuring when the line is empty. That keeps an overlong
			// word whole and avoids pushing an empty line before it.
			if (!line.empty() && font.StringWidth(candidate.c_str()) > width) {
				lines.push_back(line);
				line = word;
			} else {
				line = candidate;
			}
			if (space == std::string::npos)
				break;
			i = space + 1;
		}
		lines.push_back(line);
		if (end == std::string::npos)
			break;
		start = end + 1;
	}
	return lines;
}

// Fills the whole window behind the buttons, which are its children. It draws lines already
// wrapped by Go() and does no wrapping itself.
class AlertTextView : public BView {
public:
	AlertTextView(BRect frame, std::vector<std::string> lines, alert_type type)
	    : BView(frame, "text", B_FOLLOW_ALL, B_WILL_DRAW), fLines(std::move(lines)), fType(type)
	{
		SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	}

	void Draw(BRect) override
	{
		rgb_color base = ui_color(B_PANEL_BACKGROUND_COLOR);
		SetHighColor(tint_color(base, B_DARKEN_1_TINT));
		FillRect(BRect(0, 0, 30, Bounds().bottom));
		if (fType != B_EMPTY_ALERT) {
			rgb_color mark = fType == B_STOP_ALERT      ? make_color(200, 30, 30)
			                 : fType == B_WARNING_ALERT ? make_color(230, 170, 0)
			                 : fType == B_IDEA_ALERT    ? make_color(0, 160, 60)
			                                            : make_color(40, 90, 200);
			SetHighColor(mark);
			FillEllipse(BRect(16, 10, 46, 40));
			SetHighColor(255, 255, 255);
			BFont font(be_bold_font);
			font.SetSize(20);
			SetFont(&font);
			const char* symbol = fType == B_INFO_ALERT ? "i" : "!";
			// The ellipse is centred on x = 31, so a symbol 8 wide starts at 27.
			DrawString(symbol, BPoint(31 - StringWidth(symbol) / 2, 33));
		}
		// The mark left the large bold font set. The plain font must return before the metrics are
		// read, since Go() wrapped the text and sized the window with it.
		SetFont(be_plain_font);
		SetHighColor(ui_color(B_PANEL_TEXT_COLOR));
		font_height height;
		GetFontHeight(&height);
		float line = height.ascent + height.descent + height.leading;
		// DrawString() takes the baseline, so the ascent is added to put the top of the first line
		// at the margin.
		float y = kMargin + height.ascent;
		for (const std::string& text : fLines) {
			DrawString(text.c_str(), BPoint(kTextLeft, y));
			y += line;
		}
	}

private:
	std::vector<std::string> fLines;
	alert_type fType;
};

// Reports a press to the window by message and keeps no pressed state; the choice is made on mouse
// down, not on release.
class AlertButton : public BView {
public:
	AlertButton(BRect frame, const char* label, int32 index, bool isDefault)
	    : BView(frame, label, B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, B_WILL_DRAW), fLabel(label),
	      fIndex(index), fDefault(isDefault)
	{
		SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	}

	void Draw(BRect) override
	{
		BRect r = Bounds();
		rgb_color base = ui_color(B_PANEL_BACKGROUND_COLOR);
		SetHighColor(tint_color(base, B_LIGHTEN_1_TINT));
		FillRect(r.InsetByCopy(1, 1));
		SetHighColor(tint_color(base, fDefault ? B_DARKEN_MAX_TINT : B_DARKEN_3_TINT));
		StrokeRect(r);
		SetHighColor(0, 0, 0);
		SetDrawingMode(B_OP_ALPHA);
		font_height height;
		GetFontHeight(&height);
		float x = (r.Width() - StringWidth(fLabel.String())) / 2;
		// Centres ascent plus descent around the baseline: with height 23, ascent 10 and descent 3
		// it is 15, so the text spans 5 to 18.
		float y = (r.Height() + height.ascent - height.descent) / 2;
		DrawString(fLabel.String(), BPoint(x, y));
		SetDrawingMode(B_OP_COPY);
	}

	void MouseDown(BPoint) override
	{
		// Stays 0 when there is no current message or no such field, and the press is then
		// ignored. A press with several buttons held is ignored too.
		int32 buttons = 0;
		if (Window()->CurrentMessage())
			Window()->CurrentMessage()->FindInt32("buttons", &buttons);
		if (buttons != B_PRIMARY_MOUSE_BUTTON)
			return;
		BMessage message(kMsgAlertButton);
		message.AddInt32("index", fIndex);
		Window()->PostMessage(&message);
	}

private:
	BString fLabel;
	int32 fIndex;
	bool fDefault;
};

} // namespace

// The answer passed from the window's thread to the one in Go(). It is held by shared_ptr so that
// it can outlive the alert.
struct BAlert::Wait {
	std::mutex lock;
	std::condition_variable changed;
	int32 result = -1;
	bool done = false;

	void Finish(int32 index)
	{
		std::lock_guard guard(lock);
		// The first answer wins; a second click or a close request after it changes nothing.
		if (done)
			return;
		result = index;
		done = true;
		changed.notify_all();
	}
};

BAlert::BAlert(const char* title, const char* text, const char* button1, const char* button2,
               const char* button3, button_width width, alert_type type)
    : BWindow(BRect(0, 0, 309, 99), title, B_MODAL_WINDOW,
              B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE | B_NOT_CLOSABLE),
      fText(text ? text : ""), fWidth(width), fAlertType(type), fWait(std::make_shared<Wait>())
{
	// Null labels are skipped and the rest close up: with "A", null and "B", the button "B" has
	// index 1.
	for (const char* label : {button1, button2, button3}) {
		if (label)
			fButtons.emplace_back(label);
	}
}

BAlert::~BAlert()
{
}

void BAlert::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kMsgAlertButton: {
			int32 index = 0;
			message->FindInt32("index", &index);
			fWait->Finish(index);
			break;
		}
		case B_KEY_DOWN: {
			const char* bytes = nullptr;
			if (message->FindString("bytes", &bytes) == B_OK &&
			    (bytes[0] == '\n' || bytes[0] == '\r'))
				fWait->Finish(CountButtons() - 1);
			break;
		}
		default:
			BWindow::MessageReceived(message);
			break;
	}
}

bool BAlert::QuitRequested()
{
	// Wakes Go() with the last button's index. Returning false leaves the window alive, because
	// Go() quits it itself.
	fWait->Finish(CountButtons() - 1);
	return false;
}

int32 BAlert::Go()
{
	kit::AlertSpec spec;
	spec.title = Title();
	spec.text = fText;
	spec.buttons = fButtons;
	spec.width = fWidth;
	spec.type = fAlertType;
	// The display gets the first chance to run the alert; only B_UNSUPPORTED leads to the window
	// built below.
	int32 result = kit::Display().RunAlert(spec);
	if (result != B_UNSUPPORTED) {
		// The window was not shown on this path, so it is deleted directly. Only the local result
		// may be used afterwards.
		delete this;
		return result;
	}

	// Lay the alert out, then show it and wait for a button.
	const BFont& font = *be_plain_font;
	float buttonWidth = 75;
	std::vector<float> widths;
	for (const BString& label : fButtons) {
		float w = font.StringWidth(label.String()) + 20;
		// A label 40 wide needs 60 with padding: B_WIDTH_FROM_LABEL keeps 60, the other modes
		// raise it to 75, and B_WIDTH_FROM_WIDEST then gives every button the largest width.
		widths.push_back(fWidth == B_WIDTH_FROM_LABEL ? w : std::max(w, 75.0f));
		buttonWidth = std::max(buttonWidth, w);
	}
	if (fWidth == B_WIDTH_FROM_WIDEST) {
		for (float& w : widths)
			w = buttonWidth;
	}
	float buttonsWidth = kMargin;
	for (float w : widths)
		buttonsWidth += w + kButtonSpacing;
	// Two buttons of 75 need 55 + 10 + 85 + 85 = 235, so the minimum of 310 applies; three of 100
	// need 395.
	float width = std::max(310.0f, kTextLeft + buttonsWidth);
	std::vector<std::string> lines = WrapText(fText.String(), font, width - kTextLeft - kMargin);
	font_height height;
	font.GetHeight(&height);
	float line = height.ascent + height.descent + height.leading;
	// The minimum of 50 leaves room for the mark, which reaches down to 40, even beside a single
	// line.
	float textHeight = std::max(50.0f, kMargin * 2 + line * lines.size());
	float total = textHeight + kButtonHeight + kMargin;

	// Rectangles include their last pixel, so a width of 310 is passed as 309.
	ResizeTo(width - 1, total - 1);
	BRect screen = kit::Display().ScreenFrame();
	MoveTo(screen.left + (screen.Width() - width) / 2, screen.top + (screen.Height() - total) / 3);
	AddChild(new AlertTextView(BRect(0, 0, width - 1, total - 1), lines, fAlertType));
	BView* text = ChildAt(0);
	float x = width - kMargin;
	// Placed from the right, so the last button, the default one, ends at the margin. At width 310
	// with 75-wide buttons the frames run from 225 to 299, then from 140 to 214.
	for (int32 i = CountButtons() - 1; i >= 0; i--) {
		float w = widths[static_cast<size_t>(i)];
		BRect frame(x - w, textHeight, x - 1, textHeight + kButtonHeight - 1);
		text->AddChild(new AlertButton(frame, fButtons[static_cast<size_t>(i)].String(), i,
		                               i == CountButtons() - 1));
		x -= w + kButtonSpacing;
	}

	// A reference of its own keeps the lock and condition alive whatever happens to the alert
	// during the wait.
	std::shared_ptr<Wait> wait = fWait;
	Show();
	{
		std::unique_lock guard(wait->lock);
		// The predicate covers an answer given before the wait begins, as well as spurious
		// wake-ups.
		wait->changed.wait(guard, [&] { return wait->done; });
		result = wait->result;
	}
	// Quit() needs the window locked and destroys it, so the result was copied out before.
	if (Lock())
		Quit();
	return result;
}
