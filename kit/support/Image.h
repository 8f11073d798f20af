// Add-ons: shared libraries a program loads while it runs and whose exported
// functions and data it looks up by name (the mail daemon's filters, the
// player's interface plug-ins). An add-on links the kit's shared libraries,
// so it shares one copy of the kit (one be_app, one transport) with its host.
//
// Any thread may call these functions; the table of loaded add-ons is
// guarded inside. Unloading an add-on while another thread still runs its
// code is the caller's mistake, as with dlclose.
#pragma once

#include "SupportDefs.h"

typedef int32 image_id;

// Which kind of symbol get_image_symbol() looks for. The dynamic linker
// does not tell functions from data reliably for every add-on, so all three
// find any exported symbol of that name; the constants keep callers' intent
// readable.
enum {
	B_SYMBOL_TYPE_DATA = 0x1,
	B_SYMBOL_TYPE_TEXT = 0x2,
	B_SYMBOL_TYPE_ANY = 0x5,
};

// Loads the add-on at `path` (resolving every symbol now, so a broken add-on
// fails here rather than on its first call). Returns its image id (> 0), or
// B_BAD_VALUE for a null or empty path, B_ENTRY_NOT_FOUND when there is no
// such file, B_NOT_AN_EXECUTABLE when the file cannot be loaded; the dynamic
// linker's reason is written to standard error, naming the path. Loading the
// same file twice gives two ids for one mapping, each to be unloaded.
image_id load_add_on(const char* path);

// Unloads an add-on loaded by load_add_on(): B_OK, or B_BAD_IMAGE_ID.
status_t unload_add_on(image_id image);

// Finds the exported symbol `name` of an add-on: B_OK with *location set,
// B_BAD_IMAGE_ID, B_BAD_VALUE (null name or location), or B_MISSING_SYMBOL.
status_t get_image_symbol(image_id image, const char* name, int32 symbolType, void** location);
