#include "ServerHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <DisplayBackend.h>
#include <Transport.h>
#include <Window.h>

#include "InfoApp.h"
#include "InfoView.h"
#include "InfoWindow.h"
#include "TestEnvironment.h"

namespace bwtest {

namespace {

// The application of the harness. The test program's own command line
// reaches it as a server's would (B_ARGV_RECEIVED), but it names no notice:
// only that one is left out; command lines that tests send go through.
class HarnessApp : public InfoApp {
public:
	void ArgvReceived(int32 argc, char** argv) override
	{
		const char* const* own = kit::ProcessArgv();
		bool same = argc == kit::ProcessArgc();
		for (int32 i = 0; same && i < argc; i++)
			same = strcmp(argv[i], own[i]) == 0;
		if (!same)
			InfoApp::ArgvReceived(argc, argv);
	}
};

} // namespace

ServerHarness::ServerHarness()
{
	kit::test::Event ready;
	fThread = std::thread([this, &ready] {
		HarnessApp app;
		fApp = &app;
		fWindow = app.NotificationWindow();
		ready.Signal();
		app.Run();
		fExited = true;
	});
	if (!ready.Wait())
		ADD_FAILURE() << "the server did not start";
}

ServerHarness::~ServerHarness()
{
	if (!fExited)
		be_app_messenger.SendMessage(B_QUIT_REQUESTED);
	fThread.join();
}

bool ServerHarness::WaitForExit(double seconds)
{
	return WaitUntil([this] { return fExited.load(); }, seconds);
}

BMessage ServerHarness::SendToApp(const BMessage& message)
{
	BMessage request(message);
	BMessage reply;
	EXPECT_EQ(BMessenger(be_app).SendMessage(&request, &reply), B_OK);
	return reply;
}

BMessage ServerHarness::SendToWindow(const BMessage& message)
{
	BMessage request(message);
	BMessage reply;
	EXPECT_EQ(BMessenger(fWindow).SendMessage(&request, &reply), B_OK);
	return reply;
}

void ServerHarness::SyncWindow()
{
	// Nobody handles this code, so the window answers it as not understood,
	// after everything queued before it.
	BMessage ping('sync');
	BMessage reply;
	BMessenger(fWindow).SendMessage(&ping, &reply);
}

void ServerHarness::Settle()
{
	for (int i = 0; i < 50; i++) {
		SyncWindow();
		bool queued = false;
		Locked([&] { queued = fWindow->RestackPending(); });
		if (!queued) {
			// The window answers a notice before it makes it, so the
			// update the making asks for can be queued behind the sync
			// message: the frame it owes is presented now.
			fWindow->UpdateIfNeeded();
			return;
		}
	}
	ADD_FAILURE() << "the notices' sizes do not settle";
}

void ServerHarness::Locked(const std::function<void()>& body)
{
	ASSERT_TRUE(fWindow->Lock());
	body();
	fWindow->Unlock();
}

std::vector<std::string> ServerHarness::StackTitles()
{
	Settle();
	std::vector<std::pair<float, std::string>> notices;
	Locked([&] {
		for (int32 i = 0; i < fWindow->CountInfoViews(); i++) {
			InfoView* view = fWindow->InfoViewAt(i);
			notices.emplace_back(view->Frame().top, view->Title().String());
		}
	});
	std::sort(notices.begin(), notices.end());
	std::vector<std::string> titles;
	for (auto& [top, title] : notices)
		titles.push_back(title);
	return titles;
}

int32 ServerHarness::CountNotices()
{
	int32 count = 0;
	Locked([&] { count = fWindow->CountInfoViews(); });
	return count;
}

std::unique_ptr<BBitmap> ServerHarness::Pixels()
{
	Settle();
	return std::unique_ptr<BBitmap>(kit::CopyWindowPixels(fWindow));
}

BMessage Notice(const char* title, const char* content, const char* app)
{
	BMessage message(Bellwether::kNotificationMessage);
	if (app != nullptr)
		message.AddString(Bellwether::kAppField, app);
	if (title != nullptr)
		message.AddString(Bellwether::kTitleField, title);
	if (content != nullptr)
		message.AddString(Bellwether::kContentField, content);
	return message;
}

BMessage NoticeRequest(uint32 command, const char* property, int32 index)
{
	BMessage request(command);
	if (property)
		request.AddSpecifier(property);
	if (index >= 0)
		request.AddSpecifier(Bellwether::kMessageProperty, index);
	else
		request.AddSpecifier(Bellwether::kMessageProperty);
	return request;
}

bool WaitUntil(const std::function<bool()>& condition, double seconds)
{
	const auto deadline = std::chrono::steady_clock::now() +
	                      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
	                              std::chrono::duration<double>(seconds));
	while (!condition()) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	return true;
}

std::string SettingsPath()
{
	return std::string(getenv("XDG_CONFIG_HOME")) + "/Orrery/Bellwether/settings";
}

} // namespace bwtest
