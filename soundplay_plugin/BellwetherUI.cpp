#include "BellwetherUI.h"

#include <cstdio>

#include <Application.h>
#include <Errors.h>
#include <Message.h>
#include <Roster.h>

#include "BellwetherSender.h"
#include "SoundPlayController.h"

const char* const PLUGINID = "sp-bw";

plugin_descriptor plugin = {
	PLUGIN_DESCRIPTOR_MAGIC,
	PLUGIN_DESCRIPTOR_VERSION,
	PLUGINID,
	1,
	PLUGIN_IS_INTERFACE,
	"Bellwether gateway",
	"Bellwether gateway: the track now playing as a notice, by the Bellwether developers.\n",
	nullptr,
	nullptr,
	getplugin,
	destroyplugin,
};

plugin_descriptor* plugs[] = {&plugin, nullptr};

interface_plugin_ops plugin_ops = {
	PLUGIN_INTERFACE_MAGIC, PLUGIN_INTERFACE_VERSION, show, hide, setconfig, getconfig,
};

plugin_descriptor** get_plugin_list()
{
	return plugs;
}

void* getplugin(void** data, const char*, const char*, uint32, plugin_info* info,
	SoundPlayBufferedReader*)
{
	BellwetherSender* sender = new BellwetherSender(info->controller);
	sender->Run();
	*data = sender;
	return &plugin_ops;
}

void destroyplugin(void*, void* data)
{
	BellwetherSender* sender = static_cast<BellwetherSender*>(data);
	// Quit from another thread waits for the sender's thread and deletes
	// the sender, whose destructor stops the ticks.
	sender->Lock();
	sender->Quit();
}

status_t show(void* data)
{
	static_cast<BellwetherSender*>(data)->SendMessages(true);
	return B_OK;
}

void hide(void* data)
{
	static_cast<BellwetherSender*>(data)->SendMessages(false);
}

void setconfig(void*, BMessage*) {}

void getconfig(void*, BMessage*) {}

// Started as a program: ask the roster to start the player (or reach the
// running one) and open this plug-in's interface there. Whether that worked
// is the player's business; the program ends with 0 either way.
int main()
{
	BApplication* app = new BApplication(kPluginAppSignature);
	BMessage* message = new BMessage(kOpenInterfaceMessage);
	message->AddString(kInterfaceField, PLUGINID);
	const status_t status = be_roster->Launch(kSoundPlaySignature, message);
	if (status != B_OK && status != B_ALREADY_RUNNING)
		fprintf(stderr, "SPBellwether: cannot start the player %s: %s\n", kSoundPlaySignature,
			status_text(status));
	delete message;
	delete app;
	return 0;
}
