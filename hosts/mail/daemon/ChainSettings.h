// The chain settings file, $XDG_CONFIG_HOME/Orrery/Bellwether/mail_chain: one
// flattened BMessage (the kit's wire format) with
//   "maildir"  string   the Maildir the daemon reads
//   "path"     string   the chain's folder, where messages are stored
//   "filter"   string   a filter add-on's path, once per filter, in order
//   "settings" message  that filter's settings, one per "filter"
// "mail_daemon --config" writes it; the daemon reads it at start.
//
// Threads: any thread; the file is written whole to a temporary name and
// renamed, so a reader sees the old or the new chain.
#pragma once

#include <string>

#include <SupportDefs.h>

class BMailChain;

// Where the file lives.
std::string ChainSettingsPath();

// Reads the chain from `path` into `chain` (meta data "path" and "maildir",
// the filters with their settings). B_ENTRY_NOT_FOUND when there is no
// file; B_BAD_DATA when it is not a chain.
status_t LoadChainSettings(const std::string& path, BMailChain* chain);

// Writes `chain` to `path`, making its folder.
status_t SaveChainSettings(const std::string& path, BMailChain& chain);
