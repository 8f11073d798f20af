// SoundPlayHost: the player host's application, under the player's
// signature, so that interface plug-ins and the programs that open them
// reach it. It loads interface plug-ins (SPBellwether.so, ...), creates an
// instance when asked with '!int' ("interface" = the plug-in's identifier),
// shows the instances while the followed MPRIS player plays and hides them
// while it is paused, stopped or gone, and destroys them when it quits.
//
// Threads: the hooks run in the application's thread; the D-Bus thread
// updates the playlist and posts kPlayerChanged.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <Application.h>

#include "HostController.h"
#include "MprisFollower.h"
#include "PluginInterface.h"

class SoundPlayHost : public BApplication {
public:
	static constexpr const char* kSignature = "application/x-vnd.marcone-soundplay";
	// Posted by the D-Bus thread: "playing" (bool) after each change.
	enum : uint32 { kPlayerChanged = 'spPC', kOpenInterface = '!int' };

	struct Options {
		std::vector<std::string> plugins;     // paths from the command line
		std::vector<std::string> interfaces;  // identifiers to open at start
		std::string player;                   // the MPRIS player to follow; empty: any
		bool defaultFolders = true;           // also load the plug-in folders
	};

	enum ArgumentsResult { kArgumentsOK, kArgumentsHelp, kArgumentsBad };
	// Reads "[--interface ID] [--player NAME] [--no-plugin-folders]
	// [PLUGIN.so ...]" into `options`; an unknown option or a missing value
	// is kArgumentsBad with the reason in `error`.
	static ArgumentsResult ParseArguments(int argc, const char* const* argv, Options* options,
		std::string* error);

	explicit SoundPlayHost(Options options);
	~SoundPlayHost() override;

	void ReadyToRun() override;
	// A second start of the host: its plug-ins are loaded and its
	// interfaces opened here.
	void ArgvReceived(int32 argc, char** argv) override;
	void MessageReceived(BMessage* message) override;
	bool QuitRequested() override;

private:
	struct Plugin {
		int32 image;
		plugin_descriptor* descriptor;
	};
	struct Instance {
		plugin_descriptor* descriptor;
		interface_plugin_ops* ops;
		void* data;
		bool shown;
	};

	void LoadPlugin(const std::string& path);
	void LoadFolder(const std::string& folder);
	void OpenInterface(const char* id);
	void ShowInstances(bool show);
	void DestroyInstances();

	Options fOptions;
	HostController fController;
	plugin_info fInfo;
	std::vector<Plugin> fPlugins;
	std::vector<Instance> fInstances;
	std::unique_ptr<MprisFollower> fFollower;
	bool fPlaying = false;
	bool fReady = false;  // ReadyToRun has run; later command lines are a second start's
};
