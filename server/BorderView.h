// BorderView: the notification window's one child. It paints the window's
// background, a title strip with the product name and a one-pixel frame
// around the area below it, and it is the parent of every notice. Messages
// it does not handle (the notices' 'IWrf') go on to the window.
//
// Owned by the window's view hierarchy. Threads: constructed in the thread
// that constructs the window; everything else runs in the window's thread.
#pragma once

#include <String.h>
#include <View.h>

class BorderView : public BView {
public:
	BorderView(BRect frame, const char* title);
	~BorderView() override;

	void Draw(BRect update) override;
	void FrameResized(float width, float height) override;
	void GetPreferredSize(float* width, float* height) override;

	// Opens the title's font and renders the title's glyphs ahead of the
	// first frame (BFont::Prepare_).
	void PrepareTitleFont() const;

	// The inset of the notices from the view's left and right edges.
	float BorderSize() const { return 2.0f; }

private:
	BString fTitle;
	BPoint fDrawnSize; // width and height at the last FrameResized
};
