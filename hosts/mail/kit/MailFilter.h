// BMailFilter: one filter of a mail chain, usually made by a filter add-on's
// instantiate_mailfilter(). The mail daemon hands it every message that
// passes its chain, in chain order, and deletes it when the chain ends.
//
// An add-on exports, by these names and with C linkage:
//   BMailFilter* instantiate_mailfilter(BMessage* settings, BMailChainRunner* runner);
//   status_t descriptive_name(BMessage* settings, char* buffer);   // the filter's display name
//   BView* instantiate_config_panel(BMessage* settings, BMessage* metaData);
// descriptive_name writes at most kMailFilterNameLength bytes, the null
// included.
//
// Threads: every call comes from the daemon's thread that runs the chain.
#pragma once

#include <String.h>
#include <SupportDefs.h>

class BEntry;
class BMailChainRunner;
class BMessage;
class BPath;
class BPositionIO;
class BView;

inline constexpr size_t kMailFilterNameLength = 256;

class BMailFilter {
public:
	// The settings are the filter's own, as its configuration panel archived
	// them; the chain keeps them for as long as the filter lives.
	explicit BMailFilter(BMessage* settings);
	virtual ~BMailFilter();

	// B_OK when the filter can work; otherwise why not, in `error`.
	virtual status_t InitCheck(BString* error = NULL) = 0;

	// One message: its bytes (read-only for a filter that only reads), its
	// file, its header fields as strings (decoded to UTF-8; a filter may add
	// fields for the filters after it, such as "DESTINATION", the folder to
	// store the message in), the chain's folder and the message's unique id
	// in its mailbox. B_OK lets the message go on to the next filter; any
	// other status ends its way through the chain (it is still stored).
	virtual status_t ProcessMailMessage(BPositionIO** io, BEntry* entry, BMessage* headers,
	                                    BPath* folder, const char* uid) = 0;

protected:
	BMessage* fSettings;
};

// The exported functions' types, for the daemon that looks them up.
extern "C" {
typedef BMailFilter* (*instantiate_mailfilter_func)(BMessage* settings, BMailChainRunner* runner);
typedef status_t (*descriptive_name_func)(BMessage* settings, char* buffer);
typedef BView* (*instantiate_config_panel_func)(BMessage* settings, BMessage* metaData);
}
