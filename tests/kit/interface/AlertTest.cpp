// BAlert shown as a kit window, as on displays that leave alerts to the kit
// (x11): Go() waits in the calling thread until a button is clicked or the
// alert is asked to close, and then returns the button's index.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "Alert.h"
#include "AppDefs.h"
#include "InterfaceTestSupport.h"
#include "TestEnvironment.h"

using namespace kit::test;

namespace {

// The headless display, except that alerts are left to the kit; remembers
// the messenger of each window made.
class KitAlertDisplay : public kit::DisplayBackend {
public:
	const char* Name() const override { return "headless"; }
	std::unique_ptr<kit::DisplayWindow> CreateWindow(const kit::DisplayWindowSpec& spec) override
	{
		{
			std::lock_guard lock(fLock);
			if (spec.type == B_MODAL_WINDOW)
				fAlert = spec.target;
			fMade.notify_all();
		}
		return fInner->CreateWindow(spec);
	}
	BRect ScreenFrame() override { return fInner->ScreenFrame(); }
	status_t GetDeskbar(BRect* frame, deskbar_location* location) override
	{
		return fInner->GetDeskbar(frame, location);
	}
	BMessenger WaitForAlert()
	{
		std::unique_lock lock(fLock);
		fMade.wait_for(lock, std::chrono::seconds(20), [this] { return fAlert.IsValid(); });
		return fAlert;
	}

private:
	std::unique_ptr<kit::DisplayBackend> fInner = kit::CreateHeadlessBackend();
	std::mutex fLock;
	std::condition_variable fMade;
	BMessenger fAlert;
};

class AlertWindowTest : public testing::Test {
protected:
	void SetUp() override
	{
		auto display = std::make_unique<KitAlertDisplay>();
		fDisplay = display.get();
		kit::SetDisplay(std::move(display));
	}
	void TearDown() override
	{
		if (fGo.joinable())
			fGo.join();
		kit::SetDisplay(nullptr);
	}
	// Runs Go() in a thread of its own, like a window thread would.
	void Go(const char* b1, const char* b2, const char* b3)
	{
		fGo = std::thread([this, b1, b2, b3] {
			auto* alert = new BAlert("Question",
			                         "Keep the settings that were read, or start over "
			                         "with the defaults?",
			                         b1, b2, b3, B_WIDTH_AS_USUAL, B_WARNING_ALERT);
			fResult = alert->Go();
			fDone.Signal();
		});
	}
	BRect AlertFrame(BMessenger alert)
	{
		BMessage get(B_GET_PROPERTY), reply;
		get.AddSpecifier("Frame");
		EXPECT_EQ(alert.SendMessage(&get, &reply), B_OK);
		BRect frame;
		reply.FindRect("result", &frame);
		return frame;
	}

	KitAlertDisplay* fDisplay = nullptr;
	std::thread fGo;
	int32 fResult = -100;
	Event fDone;
};

} // namespace

TEST_F(AlertWindowTest, AClickOnTheLastButtonReturnsItsIndex)
{
	Go("Cancel", "Defaults", "Keep");
	BMessenger alert = fDisplay->WaitForAlert();
	ASSERT_TRUE(alert.IsValid());
	BRect frame = AlertFrame(alert);
	EXPECT_GE(frame.Width(), 309);
	BRect screen = kit::Display().ScreenFrame();
	EXPECT_TRUE(screen.Contains(frame)) << "the alert lies on the screen";

	BMessage secondary(B_MOUSE_DOWN); // not the primary button: ignored
	secondary.AddPoint("where", BPoint(frame.Width() - 20, frame.Height() - 15));
	secondary.AddInt32("buttons", B_SECONDARY_MOUSE_BUTTON);
	alert.SendMessage(&secondary);
	BMessage click(B_MOUSE_DOWN);
	click.AddPoint("where", BPoint(frame.Width() - 20, frame.Height() - 15));
	click.AddInt32("buttons", B_PRIMARY_MOUSE_BUTTON);
	ASSERT_EQ(alert.SendMessage(&click), B_OK);
	ASSERT_TRUE(fDone.Wait());
	EXPECT_EQ(fResult, 2);
}

TEST_F(AlertWindowTest, ClosingTheAlertCountsAsItsLastButton)
{
	Go("Carp!", nullptr, nullptr);
	BMessenger alert = fDisplay->WaitForAlert();
	AlertFrame(alert); // it runs
	ASSERT_EQ(alert.SendMessage(B_QUIT_REQUESTED), B_OK);
	ASSERT_TRUE(fDone.Wait());
	EXPECT_EQ(fResult, 0);
}
