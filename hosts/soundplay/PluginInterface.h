// What the player and its interface plug-ins agree on. A plug-in is a shared
// library that exports `get_plugin_list`, a null-terminated list of
// descriptors. The player calls a descriptor's create function for each
// instance it wants; the function returns the instance's operation table and
// stores the instance's data, which the player hands back to every
// operation and finally to the destroy function.
//
// Every position of the descriptor and of the operation table is one word of
// the machine's pointer size, in the order below; the records are plain
// static data of the plug-in.
//
// Threads: the player calls create, destroy, show and hide from its own
// threads, never two of them at once for one instance.
#pragma once

#include <cstdint>

#include <SupportDefs.h>

class BMessage;
class SoundPlayController;
class SoundPlayBufferedReader;  // the player's file reader; interface plug-ins do not use it

// What the player tells a plug-in instance about itself. Members after the
// controller may be added; plug-ins read only the first.
struct plugin_info {
	SoundPlayController* controller;
	const char* hostName;       // the player's name, for messages
	const char* hostVersion;
};

struct plugin_descriptor;

typedef void* (*plugin_create_function)(void** data, const char* name, const char* header,
	uint32 size, plugin_info* info, SoundPlayBufferedReader* reader);
typedef void (*plugin_destroy_function)(void* ops, void* data);
typedef plugin_descriptor** (*plugin_list_function)();

enum : uintptr_t {
	PLUGIN_DESCRIPTOR_MAGIC = 'desc',
	PLUGIN_DESCRIPTOR_VERSION = 3,
	PLUGIN_IS_INTERFACE = 16,  // the kind of plug-in: one with a user interface
	PLUGIN_INTERFACE_MAGIC = 'face',
	PLUGIN_INTERFACE_VERSION = 4,  // the number of operations that follow
};

struct plugin_descriptor {
	uintptr_t desc_magic;    // PLUGIN_DESCRIPTOR_MAGIC
	uintptr_t desc_version;  // PLUGIN_DESCRIPTOR_VERSION
	const char* id;          // the identifier the player names the plug-in by
	uintptr_t version;       // the plug-in's own version
	uintptr_t flags;         // PLUGIN_IS_INTERFACE
	const char* name;        // display name
	const char* aboutstring; // credit text, ending in a line break
	void* about;             // an about function; unused by interface plug-ins
	void* configure;         // a configure function; unused by interface plug-ins
	plugin_create_function get_plugin;
	plugin_destroy_function destroy_plugin;
};

struct interface_plugin_ops {
	uintptr_t ops_magic;    // PLUGIN_INTERFACE_MAGIC
	uintptr_t ops_version;  // PLUGIN_INTERFACE_VERSION
	status_t (*Show)(void* data);
	void (*Hide)(void* data);
	void (*SetConfig)(void* data, BMessage* config);
	void (*GetConfig)(void* data, BMessage* config);
};

static_assert(sizeof(plugin_descriptor) == 11 * sizeof(void*));
static_assert(sizeof(interface_plugin_ops) == 6 * sizeof(void*));

// The name of the exported list function.
inline constexpr const char* kPluginListSymbol = "get_plugin_list";
