// The player plug-in's entry points: the exported descriptor list that the
// player reads when it loads SPBellwether.so, the create and destroy
// functions, and the four interface operations. An instance is one
// BellwetherSender; the player keeps it as the instance's data.
//
// Threads: the player calls every function here from its own threads; the
// data is static and built before the player reads it.
#pragma once

#include <SupportDefs.h>

#include "PluginInterface.h"

// The identifier the player names this plug-in by.
extern const char* const PLUGINID;  // "sp-bw"

extern "C" {
// The null-terminated list of this image's descriptors (one).
plugin_descriptor** get_plugin_list();
}

// Create and destroy one instance.
void* getplugin(void** data, const char* name, const char* header, uint32 size, plugin_info* info,
	SoundPlayBufferedReader* reader);
void destroyplugin(void* ops, void* data);

// The interface operations.
status_t show(void* data);
void hide(void* data);
void setconfig(void* data, BMessage* config);
void getconfig(void* data, BMessage* config);

// The descriptor and the operation table, for the player and for tests.
extern plugin_descriptor plugin;
extern plugin_descriptor* plugs[];
extern interface_plugin_ops plugin_ops;

// The signatures that starting the plug-in as a program uses.
inline constexpr const char* kPluginAppSignature = "application/x-vnd.orrery-soundplay-bellwether";
inline constexpr const char* kSoundPlaySignature = "application/x-vnd.marcone-soundplay";
// The player's request to open an interface plug-in, with "interface" = id.
enum : uint32 { kOpenInterfaceMessage = '!int' };
inline constexpr const char* kInterfaceField = "interface";
