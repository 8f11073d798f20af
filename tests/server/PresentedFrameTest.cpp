// Every frame the display presents while notices are replaced or added in a
// burst: none shows a replaced notice's slot empty, a new notice where it
// was made (the window's top left), the stack half re-stacked, or the
// window in its new place with its old pixels. The frames
// are those of the headless display; an expose between the messages of the
// burst (as a busy desktop sends them) makes the window present at once.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include <Bitmap.h>
#include <DisplayBackend.h>
#include <Window.h>

#include "InfoWindow.h"
#include "ServerHarness.h"

using namespace Bellwether;
using bwtest::Notice;

namespace {

bool SamePixels(const BBitmap& a, const BBitmap& b)
{
	return a.Bounds() == b.Bounds() && a.BitsLength() == b.BitsLength() &&
	       memcmp(a.Bits(), b.Bits(), a.BitsLength()) == 0;
}

// Collects the frames presented while it lives.
class FrameRecorder {
public:
	FrameRecorder()
	{
		kit::SetHeadlessFrameObserver([this](const BBitmap& screen) {
			std::lock_guard lock(fLock);
			fFrames.emplace_back(new BBitmap(&screen));
		});
	}
	~FrameRecorder() { kit::SetHeadlessFrameObserver(nullptr); }

	std::vector<std::unique_ptr<BBitmap>> Take()
	{
		kit::SetHeadlessFrameObserver(nullptr);
		std::lock_guard lock(fLock);
		return std::move(fFrames);
	}

private:
	std::mutex fLock;
	std::vector<std::unique_ptr<BBitmap>> fFrames;
};

std::unique_ptr<BBitmap> Screen()
{
	return std::unique_ptr<BBitmap>(kit::Display().CaptureScreen());
}

BMessage Progress(const char* id, const char* title)
{
	BMessage message = Notice(title, "copying", "Files");
	message.AddInt8(kTypeField, Error); // red: an empty slot would show grey
	message.AddString(kMessageIDField, id);
	message.AddInt32(kTimeoutField, 0);
	return message;
}

// Posts `messages` to the window while it is locked, each followed by an
// expose of the whole window, so that they are handled as one burst.
void PostBurst(bwtest::ServerHarness& server, const std::vector<BMessage>& messages)
{
	server.Locked([&] {
		InfoWindow* window = server.Window();
		for (const BMessage& message : messages) {
			BMessage copy(message);
			ASSERT_EQ(window->PostMessage(&copy), B_OK);
			BMessage expose(B_INVALIDATE);
			expose.AddRect("rect", window->Bounds());
			ASSERT_EQ(window->PostMessage(&expose), B_OK);
		}
	});
	server.Settle();
}

TEST(ServerPresentedFrames, AReplacementBurstNeverShowsAnEmptySlot)
{
	bwtest::ServerHarness server;
	server.SendToWindow(Notice("Older", "stays below", "App"));
	server.SendToWindow(Progress("copy", "Copying"));
	server.Settle();
	std::unique_ptr<BBitmap> settled = Screen();
	ASSERT_TRUE(settled);

	FrameRecorder recorder;
	// The replacement is the same notice: every frame must be the settled one.
	PostBurst(server, std::vector<BMessage>(30, Progress("copy", "Copying")));
	std::vector<std::unique_ptr<BBitmap>> frames = recorder.Take();

	ASSERT_FALSE(frames.empty());
	for (size_t i = 0; i < frames.size(); i++)
		EXPECT_TRUE(SamePixels(*frames[i], *settled)) << "frame " << i << " of " << frames.size();
	EXPECT_EQ(server.CountNotices(), 2);
}

TEST(ServerPresentedFrames, ANewNoticeShowsOnlyInItsPlace)
{
	bwtest::ServerHarness server;
	server.SendToWindow(Notice("First", "one", "App"));
	server.SendToWindow(Notice("Second", "two", "App"));
	server.Settle();
	std::unique_ptr<BBitmap> before = Screen();

	FrameRecorder recorder;
	PostBurst(server, {Progress("new", "Third")});
	std::vector<std::unique_ptr<BBitmap>> frames = recorder.Take();
	std::unique_ptr<BBitmap> after = Screen();

	ASSERT_FALSE(frames.empty());
	EXPECT_TRUE(SamePixels(*frames.back(), *after));
	for (size_t i = 0; i < frames.size(); i++) {
		EXPECT_TRUE(SamePixels(*frames[i], *before) || SamePixels(*frames[i], *after))
		        << "frame " << i << " of " << frames.size() << " is neither the stack before nor after";
	}
	EXPECT_EQ(server.StackTitles(), (std::vector<std::string>{"Third", "Second", "First"}));
}

// Beside a bottom panel a taller notice moves the window up: the display
// gets the new place together with the pixels drawn for it, never the old
// pixels in the new place (the desktop showing through below them).
TEST(ServerPresentedFrames, AGrowingReplacementMovesTheWindowWithItsPixels)
{
	setenv("KIT_DESKBAR", "bottom:0,776,1279,799", 1);
	bwtest::ServerHarness server;
	server.SendToWindow(Notice("Older", "stays below", "App"));
	server.SendToWindow(Progress("copy", "Copying"));
	server.Settle();
	std::unique_ptr<BBitmap> before = Screen();
	BRect frameBefore;
	server.Locked([&] { frameBefore = server.Window()->Frame(); });

	FrameRecorder recorder;
	BMessage taller = Progress("copy", "Copying");
	taller.ReplaceString(kContentField, "a text long enough to need three lines in a notice of "
	                                    "the usual width, and then a few more words");
	PostBurst(server, {taller});
	std::vector<std::unique_ptr<BBitmap>> frames = recorder.Take();
	std::unique_ptr<BBitmap> after = Screen();

	server.Locked([&] { EXPECT_LT(server.Window()->Frame().top, frameBefore.top); });
	ASSERT_FALSE(frames.empty());
	for (size_t i = 0; i < frames.size(); i++) {
		EXPECT_TRUE(SamePixels(*frames[i], *before) || SamePixels(*frames[i], *after))
		        << "frame " << i << " of " << frames.size() << " is neither the stack before nor after";
	}
}

} // namespace
