// MailProcessor: one message's way through the daemon: its header message
// read from the file, the chain's filters run on it (with the message's
// arrival time pinned, see MailFileName.h), then the message stored in the
// folder a filter chose ("DESTINATION") or the chain's folder, under the
// mail kit's file name. The message file itself is only read.
//
// Threads: the thread that runs the chain, only.
#pragma once

#include <string>

#include <SupportDefs.h>

class BMailChain;
class FilterChain;

class MailProcessor {
public:
	MailProcessor(BMailChain* chain, FilterChain* filters);

	// Processes the message at `path`; where it was stored in `stored`.
	status_t Process(const std::string& path, std::string* stored = nullptr);

private:
	BMailChain* fChain;
	FilterChain* fFilters;
};
