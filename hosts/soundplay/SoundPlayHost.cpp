/*
 * Runs interface plug-ins against a playlist that mirrors an MPRIS player. ReadyToRun loads the
 * plug-ins, starts the follower and opens the requested interfaces. The follower's thread only
 * updates the playlist and sends a message; the application's own thread handles that message and
 * shows or hides the instances, so the instance list is used from one thread. Descriptors and
 * operation tables point into loaded images, so teardown goes follower, instances, images.
 */
#include "SoundPlayHost.h"

#include <dirent.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <FindDirectory.h>
#include <Image.h>
#include <Path.h>

namespace {

// <prefix>/lib/soundplay/plugins for a program installed as <prefix>/bin/soundplay_host.
std::string InstalledPluginFolder()
{
	char program[PATH_MAX];
	// readlink adds no null byte, so the string is built from the returned length.
	const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
	if (length <= 0)
		return {};
	std::string path(program, static_cast<size_t>(length));
	path.erase(path.find_last_of('/'));  // the program's folder
	// A program in "/opt/x/bin" gives the prefix "/opt/x". One directly in the root has no parent
	// folder, and the empty result makes LoadFolder find nothing.
	const size_t parent = path.find_last_of('/');
	if (parent == std::string::npos)
		return {};
	return path.substr(0, parent) + "/" SOUNDPLAY_PLUGIN_SUBDIR;
}

}  // namespace

// Adds to `options` as it reads, so entries before an error or a help request stay in it. A
// repeated --player replaces the earlier one, while --interface and plug-in paths pile up.
SoundPlayHost::ArgumentsResult SoundPlayHost::ParseArguments(int argc, const char* const* argv,
	Options* options, std::string* error)
{
	for (int i = 1; i < argc; i++) {
		const std::string arg = argv[i];
		if (arg == "--interface" || arg == "--player") {
			// The next argument is taken as the value whatever it looks like: "--player --help"
			// names a player "--help".
			if (i + 1 >= argc) {
				*error = arg + " needs a value";
				return kArgumentsBad;
			}
			if (arg == "--player")
				options->player = argv[++i];
			else
				options->interfaces.push_back(argv[++i]);
		} else if (arg == "--no-plugin-folders") {
			options->defaultFolders = false;
		} else if (arg == "--help" || arg == "-h") {
			return kArgumentsHelp;
		} else if (!arg.empty() && arg[0] == '-') {
			*error = "unknown option " + arg;
			return kArgumentsBad;
		} else {
			options->plugins.push_back(arg);
		}
	}
	return kArgumentsOK;
}

SoundPlayHost::SoundPlayHost(Options options)
	: BApplication(kSignature), fOptions(std::move(options))
{
	// Plug-ins receive a pointer to fInfo, and through it to the controller, so both must outlive
	// every instance.
	fInfo.controller = &fController;
	fInfo.hostName = "soundplay_host";
	fInfo.hostVersion = "1";
}

// The instances' destroy functions are code in the images, so unloading comes last. After
// QuitRequested the first two steps find nothing left to do.
SoundPlayHost::~SoundPlayHost()
{
	fFollower.reset();
	DestroyInstances();
	for (const Plugin& plugin : fPlugins)
		unload_add_on(plugin.image);
}

void SoundPlayHost::ReadyToRun()
{
	// Paths on the command line first, so that they win over an installed
	// plug-in with the same identifier.
	for (const std::string& path : fOptions.plugins)
		LoadPlugin(path);
	if (fOptions.defaultFolders) {
		BPath user;
		if (find_directory(B_USER_ADDONS_DIRECTORY, &user) == B_OK)
			LoadFolder(std::string(user.Path()) + "/SoundPlay/Plugins");
		LoadFolder(InstalledPluginFolder());
	}

	// The callback runs in the follower's thread, so it leaves fInstances and fPlaying alone and
	// reports through the messenger. SetState comes before the message, so that an instance shown
	// because of it already reads the new state.
	BMessenger app(this);
	fFollower = std::make_unique<MprisFollower>(fOptions.player,
		[this, app](const PlayerState& state) {
			fController.Player()->SetState(state);
			BMessage changed(kPlayerChanged);
			changed.AddBool("playing", state.playing);
			app.SendMessage(&changed);
		});
	if (!fFollower->Start())
		fprintf(stderr, "soundplay_host: not following any player\n");

	// From here on ArgvReceived acts on command lines. Player changes sent meanwhile wait in the
	// queue until this hook returns, so interfaces opened below are shown when those messages are
	// handled.
	fReady = true;
	printf("soundplay_host: ready, %zu interface plug-in(s)\n", fPlugins.size());
	fflush(stdout);
	for (const std::string& id : fOptions.interfaces)
		OpenInterface(id.c_str());
}

void SoundPlayHost::ArgvReceived(int32 argc, char** argv)
{
	// The host's own command line arrives here before ReadyToRun; main
	// has read it already.
	if (!fReady)
		return;
	// Only plug-in paths and interfaces count in a later command line; the player and folder
	// options have no effect. Plug-ins load first, so an interface can come from a path on the
	// same line.
	Options options;
	std::string error;
	if (ParseArguments(argc, argv, &options, &error) == kArgumentsBad) {
		fprintf(stderr, "soundplay_host: %s\n", error.c_str());
		return;
	}
	for (const std::string& path : options.plugins)
		LoadPlugin(path);
	for (const std::string& id : options.interfaces)
		OpenInterface(id.c_str());
}

void SoundPlayHost::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kOpenInterface: {
			const char* id = nullptr;
			if (message->FindString("interface", &id) == B_OK)
				OpenInterface(id);
			else
				fprintf(stderr, "soundplay_host: '!int' without an \"interface\"\n");
			break;
		}
		// Arrives for each reported state, not just for a start or stop, so the line is printed
		// only when `playing` differs. A message without the field counts as not playing.
		case kPlayerChanged: {
			bool playing = false;
			message->FindBool("playing", &playing);
			if (playing != fPlaying) {
				printf("soundplay_host: %s\n", playing ? "playing" : "not playing");
				fflush(stdout);
			}
			fPlaying = playing;
			ShowInstances(playing);
			break;
		}
		default:
			BApplication::MessageReceived(message);
	}
}

bool SoundPlayHost::QuitRequested()
{
	// The player's thread goes first, so nothing shows an instance that is
	// being destroyed.
	fFollower.reset();
	DestroyInstances();
	return BApplication::QuitRequested();
}

// Keeps the image loaded if at least one descriptor is taken from it, since fPlugins stores
// pointers into it. Otherwise the image is unloaded again, as when all its identifiers are known
// already.
void SoundPlayHost::LoadPlugin(const std::string& path)
{
	const image_id image = load_add_on(path.c_str());
	if (image < 0) {
		fprintf(stderr, "soundplay_host: cannot load %s\n", path.c_str());
		return;
	}
	void* symbol = nullptr;
	if (get_image_symbol(image, kPluginListSymbol, B_SYMBOL_TYPE_TEXT, &symbol) != B_OK) {
		fprintf(stderr, "soundplay_host: %s is not a plug-in (no %s)\n", path.c_str(),
			kPluginListSymbol);
		unload_add_on(image);
		return;
	}
	plugin_descriptor** list = reinterpret_cast<plugin_list_function>(symbol)();
	bool kept = false;
	for (int32 i = 0; list != nullptr && list[i] != nullptr; i++) {
		plugin_descriptor* descriptor = list[i];
		// The identifier is checked for null here because the comparison below passes it to
		// strcmp. The flag test is a mask, so a descriptor with further flags set still passes.
		if (descriptor->desc_magic != PLUGIN_DESCRIPTOR_MAGIC ||
		    descriptor->desc_version != PLUGIN_DESCRIPTOR_VERSION ||
		    (descriptor->flags & PLUGIN_IS_INTERFACE) == 0 || descriptor->id == nullptr ||
		    descriptor->get_plugin == nullptr || descriptor->destroy_plugin == nullptr)
			continue;
		// The first plug-in with an identifier wins, also within one list, so the order of loading
		// decides.
		const bool known = std::any_of(fPlugins.begin(), fPlugins.end(), [&](const Plugin& p) {
			return strcmp(p.descriptor->id, descriptor->id) == 0;
		});
		if (known)
			continue;
		fPlugins.push_back({image, descriptor});
		kept = true;
	}
	if (!kept) {
		fprintf(stderr, "soundplay_host: %s has no new interface plug-in\n", path.c_str());
		unload_add_on(image);
	}
}

void SoundPlayHost::LoadFolder(const std::string& folder)
{
	DIR* dir = opendir(folder.c_str());
	if (dir == nullptr)
		return;
	std::vector<std::string> paths;
	while (dirent* entry = readdir(dir)) {
		const std::string name = entry->d_name;
		// The size test leaves out a file named just ".so".
		if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0)
			paths.push_back(folder + "/" + name);
	}
	closedir(dir);
	// readdir promises no order; sorting makes it predictable which file wins a shared identifier.
	std::sort(paths.begin(), paths.end());
	for (const std::string& path : paths)
		LoadPlugin(path);
}

void SoundPlayHost::OpenInterface(const char* id)
{
	auto plugin = std::find_if(fPlugins.begin(), fPlugins.end(),
		[&](const Plugin& p) { return strcmp(p.descriptor->id, id) == 0; });
	if (plugin == fPlugins.end()) {
		fprintf(stderr, "soundplay_host: no interface plug-in \"%s\"\n", id);
		return;
	}
	// One instance per plug-in: a second request finds it open already.
	for (const Instance& instance : fInstances) {
		if (instance.descriptor == plugin->descriptor)
			return;
	}
	void* data = nullptr;
	void* ops = plugin->descriptor->get_plugin(&data, plugin->descriptor->id, nullptr, 0, &fInfo,
		nullptr);
	interface_plugin_ops* table = static_cast<interface_plugin_ops*>(ops);
	// A newer table version is accepted, as only the operations known here are called. A refused
	// instance is still handed to its destroy function if it returned a table or data.
	if (table == nullptr || table->ops_magic != PLUGIN_INTERFACE_MAGIC ||
	    table->ops_version < PLUGIN_INTERFACE_VERSION) {
		fprintf(stderr, "soundplay_host: \"%s\" gave no interface operations\n", id);
		if (table != nullptr || data != nullptr)
			plugin->descriptor->destroy_plugin(ops, data);
		return;
	}
	// Starts as hidden, so the ShowInstances call below shows it at once if the player is playing
	// and skips the instances already shown.
	fInstances.push_back({plugin->descriptor, table, data, false});
	printf("soundplay_host: opened \"%s\"\n", id);
	fflush(stdout);
	ShowInstances(fPlaying);
}

// Calls a plug-in only when its state changes, so repeated requests cause no second Show or Hide.
void SoundPlayHost::ShowInstances(bool show)
{
	for (Instance& instance : fInstances) {
		if (show == instance.shown)
			continue;
		if (show)
			instance.ops->Show(instance.data);
		else
			instance.ops->Hide(instance.data);
		instance.shown = show;
		printf("soundplay_host: %s \"%s\"\n", show ? "showing" : "hiding", instance.descriptor->id);
		fflush(stdout);
	}
}

// Hides a shown instance before destroying it. Clearing the list makes a second call harmless,
// which the destructor relies on after QuitRequested.
void SoundPlayHost::DestroyInstances()
{
	for (Instance& instance : fInstances) {
		if (instance.shown)
			instance.ops->Hide(instance.data);
		instance.descriptor->destroy_plugin(instance.ops, instance.data);
	}
	fInstances.clear();
}
