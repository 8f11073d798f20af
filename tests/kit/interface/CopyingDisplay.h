// CopyingDisplay: the headless display with native windows that copy pixels
// on their own side, as an X server does (DisplayWindow::CopyArea), so that
// the canvas's copies can be checked on exact pixels without a server. Each
// window keeps the pixels it shows, in its own coordinates: a copy is
// clipped to the window's size at that moment, and what a window gains by
// a new frame, or holds after it is shown, reads as kLost until presented.
// No exposure is reported for them: a pass must leave the window right by
// itself. CaptureScreen shows these pixels over the headless screen.
//
// Threads: the windows are called by their kit window's thread and the
// screen is captured by the test's; one lock guards every window's pixels.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "ForwardingDisplay.h"

namespace kit::test {

class CopyingDisplay : public ForwardingDisplay {
public:
	// What a window shows where it holds no pixel of the kit's.
	static constexpr uint32 kLost = 0xffff00ffu;

	explicit CopyingDisplay(std::unique_ptr<DisplayBackend> inner)
	    : ForwardingDisplay(std::move(inner)), fShared(std::make_shared<Shared>())
	{
	}

	std::unique_ptr<DisplayWindow> CreateWindow(const DisplayWindowSpec& spec) override
	{
		std::unique_ptr<DisplayWindow> inner = Inner().CreateWindow(spec);
		if (!inner)
			return nullptr;
		return std::make_unique<Window>(std::move(inner), spec.frame, ScreenFrame(), fShared);
	}

	BBitmap* CaptureScreen() override
	{
		BBitmap* screen = Inner().CaptureScreen();
		if (!screen)
			return nullptr;
		std::lock_guard lock(fShared->lock);
		const BRect bounds = screen->Bounds();
		for (const Window* window : fShared->windows) {
			if (!window->fShown)
				continue;
			for (int32 y = 0; y < window->fHeight; y++) {
				const int32 sy = window->fLeftTopY + y;
				if (sy < 0 || sy > bounds.bottom)
					continue;
				auto* row = reinterpret_cast<uint32*>(static_cast<uint8*>(screen->Bits()) +
				                                      sy * screen->BytesPerRow());
				for (int32 x = 0; x < window->fWidth; x++) {
					const int32 sx = window->fLeftTopX + x;
					if (sx >= 0 && sx <= bounds.right)
						row[sx] = window->fPixels[y * window->fWidth + x] | 0xff000000u;
				}
			}
		}
		return screen;
	}

private:
	class Window;
	struct Shared {
		std::mutex lock;
		std::vector<const Window*> windows;
	};

	class Window : public ForwardingWindow {
	public:
		Window(std::unique_ptr<DisplayWindow> inner, BRect frame, BRect screen,
		       std::shared_ptr<Shared> shared)
		    : ForwardingWindow(std::move(inner)), fScreen(screen), fShared(std::move(shared))
		{
			std::lock_guard lock(fShared->lock);
			Place(frame);
			fShared->windows.push_back(this);
		}
		~Window() override
		{
			std::lock_guard lock(fShared->lock);
			auto& windows = fShared->windows;
			windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
		}

		void Show() override
		{
			Inner().Show();
			std::lock_guard lock(fShared->lock);
			fShown = true;
			std::fill(fPixels.begin(), fPixels.end(), kLost);
		}
		void Hide() override
		{
			Inner().Hide();
			std::lock_guard lock(fShared->lock);
			fShown = false;
		}
		void SetFrame(BRect frame) override
		{
			Inner().SetFrame(frame);
			std::lock_guard lock(fShared->lock);
			Place(frame);
		}
		void Present(cairo_surface_t* surface, BPoint origin, BRect area) override
		{
			Inner().Present(surface, origin, area);
			std::lock_guard lock(fShared->lock);
			cairo_surface_flush(surface);
			const auto* data = cairo_image_surface_get_data(surface);
			const int stride = cairo_image_surface_get_stride(surface);
			const int width = cairo_image_surface_get_width(surface);
			const int height = cairo_image_surface_get_height(surface);
			for (int32 wy = Floor(area.top); wy <= Floor(area.bottom); wy++) {
				for (int32 wx = Floor(area.left); wx <= Floor(area.right); wx++) {
					const int32 sx = wx - Floor(origin.x), sy = wy - Floor(origin.y);
					uint32* at = At(wx, wy);
					if (at && sx >= 0 && sy >= 0 && sx < width && sy < height)
						std::memcpy(at, data + sy * stride + sx * 4, 4);
				}
			}
		}
		// Its pixels stay where they are in it when it grows (Place).
		bool GrowsKeepingPixels() override { return true; }
		bool CopyArea(BRect from, BRect to) override
		{
			std::lock_guard lock(fShared->lock);
			if (!fShown)
				return false;
			const std::vector<uint32> before = fPixels;
			const int32 dx = Floor(from.left) - Floor(to.left);
			const int32 dy = Floor(from.top) - Floor(to.top);
			for (int32 wy = Floor(to.top); wy <= Floor(to.bottom); wy++) {
				for (int32 wx = Floor(to.left); wx <= Floor(to.right); wx++) {
					uint32* at = At(wx, wy);
					if (!at)
						continue; // outside the window: X drops it
					const uint32* source = At(wx + dx, wy + dy);
					*at = source ? before[source - fPixels.data()] : kLost;
				}
			}
			return true;
		}

		bool fShown = false;
		int32 fLeftTopX = 0, fLeftTopY = 0; // screen pixel of the window's (0, 0)
		int32 fWidth = 0, fHeight = 0;
		std::vector<uint32> fPixels;

	private:
		static int32 Floor(float v) { return static_cast<int32>(std::floor(v)); }

		// The window's part on the screen, as the x11 backend makes it: its
		// pixels stay where they are in it, what it gains is lost.
		void Place(BRect frame)
		{
			const int32 left = std::max(Floor(frame.left), Floor(fScreen.left));
			const int32 top = std::max(Floor(frame.top), Floor(fScreen.top));
			const int32 right = std::min(Floor(frame.right), Floor(fScreen.right));
			const int32 bottom = std::min(Floor(frame.bottom), Floor(fScreen.bottom));
			const int32 width = std::max(0, right - left + 1);
			const int32 height = std::max(0, bottom - top + 1);
			std::vector<uint32> pixels(static_cast<size_t>(width) * height, kLost);
			for (int32 y = 0; y < std::min(height, fHeight); y++) {
				for (int32 x = 0; x < std::min(width, fWidth); x++)
					pixels[y * width + x] = fPixels[y * fWidth + x];
			}
			fPixels.swap(pixels);
			fWidth = width;
			fHeight = height;
			fLeftTopX = left;
			fLeftTopY = top;
			fOffsetX = left - Floor(frame.left);
			fOffsetY = top - Floor(frame.top);
		}
		// The pixel at window coordinates (wx, wy); NULL outside the window.
		uint32* At(int32 wx, int32 wy)
		{
			const int32 x = wx - fOffsetX, y = wy - fOffsetY;
			if (x < 0 || y < 0 || x >= fWidth || y >= fHeight)
				return nullptr;
			return &fPixels[y * fWidth + x];
		}

		BRect fScreen;
		std::shared_ptr<Shared> fShared;
		int32 fOffsetX = 0, fOffsetY = 0; // window coordinate of pixel (0, 0)
	};

	std::shared_ptr<Shared> fShared;
};

} // namespace kit::test
