// mail_daemon --config: each filter of the chain makes its
// configuration panel (instantiate_config_panel), whose archive becomes the
// filter's settings; then the chain (Maildir, folder, filters and their
// settings) is written to the chain settings file.
//
// Threads: the main thread, before any chain runs.
#pragma once

#include <string>

class BMailChain;

// 0 when the settings file was written; otherwise 1, with why on stderr.
int RunConfig(BMailChain* chain, const std::string& settingsPath);
