// Helpers of the interface kit's tests: a window on the headless display
// with one view whose drawing a test supplies, and pixel reading.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "Bitmap.h"
#include "DisplayBackend.h"
#include "View.h"
#include "Window.h"

namespace kit::test {

// A view that draws with a function and counts its Draw calls.
class FunctionView : public BView {
public:
	FunctionView(BRect frame, std::function<void(BView*, BRect)> draw, uint32 flags = B_WILL_DRAW,
	             uint32 mode = B_FOLLOW_LEFT | B_FOLLOW_TOP)
	    : BView(frame, "function", mode, flags), fDraw(std::move(draw))
	{
	}
	void Draw(BRect update) override
	{
		fDraws++;
		fLastUpdate = update;
		if (fDraw)
			fDraw(this, update);
	}
	std::function<void(BView*, BRect)> fDraw;
	int fDraws = 0;
	BRect fLastUpdate;
};

// A shown window whose pixels the test reads. Quit on destruction.
class TestWindow {
public:
	explicit TestWindow(BRect frame = BRect(100, 100, 399, 299),
	                    window_type type = B_BORDERED_WINDOW,
	                    uint32 flags = B_AVOID_FRONT | B_AVOID_FOCUS)
	    : fWindow(new BWindow(frame, "test", type, flags))
	{
	}
	~TestWindow()
	{
		if (fWindow && fWindow->Lock())
			fWindow->Quit();
	}
	BWindow* operator->() const { return fWindow; }
	BWindow* Get() const { return fWindow; }

	// Adds `view` with the window locked; shows the window on first use.
	template <class View> View* Add(View* view)
	{
		fWindow->Lock();
		fWindow->AddChild(view);
		fWindow->Unlock();
		if (!fShown) {
			fWindow->Show();
			fShown = true;
		}
		return view;
	}

	// The window's pixels after every pending update.
	std::unique_ptr<BBitmap> Pixels(BRect* area = nullptr)
	{
		return std::unique_ptr<BBitmap>(CopyWindowPixels(fWindow, area));
	}

private:
	BWindow* fWindow;
	bool fShown = false;
};

inline std::string ColorText(rgb_color c)
{
	char text[40];
	snprintf(text, sizeof(text), "(%d, %d, %d, %d)", c.red, c.green, c.blue, c.alpha);
	return text;
}

// EXPECT that pixel (x, y) of `bitmap` has the colour (alpha ignored).
#define EXPECT_PIXEL(bitmap, x, y, color)                                                          \
	do {                                                                                           \
		rgb_color expected_ = (color);                                                             \
		rgb_color actual_ = (bitmap)->PixelAt((x), (y));                                           \
		expected_.alpha = actual_.alpha = 255;                                                     \
		EXPECT_EQ(kit::test::ColorText(actual_), kit::test::ColorText(expected_))                  \
		        << "at pixel (" << (x) << ", " << (y) << ")";                                      \
	} while (0)

inline constexpr rgb_color kWhite = {255, 255, 255, 255};
inline constexpr rgb_color kBlack = {0, 0, 0, 255};
inline constexpr rgb_color kRed = {255, 0, 0, 255};
inline constexpr rgb_color kBlue = {0, 0, 255, 255};

} // namespace kit::test
