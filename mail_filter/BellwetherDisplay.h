// BellwetherDisplay: the mail daemon filter that announces every incoming
// e-mail with a Bellwether notice (sender and subject; the mail reader's
// icon; a click opens the stored e-mail). It only reads the header message,
// adding a "Date" when the mail has none, and lets every message through.
// Mail whose subject begins with "[Spam" is not announced.
//
// The notice goes to the server by its signature; a server that does not run
// is not started, and the notice is then lost.
//
// Threads: the mail daemon's thread for the chain calls everything; the
// filter has no threads or locks of its own.
#pragma once

#include <MailFilter.h>
#include <String.h>

class BMailChainRunner;
class BMessage;

class BellwetherDisplay : public BMailFilter {
public:
	BellwetherDisplay(BMessage* settings, BMailChainRunner* runner);
	~BellwetherDisplay() override;

	status_t InitCheck(BString* error = NULL) override;
	status_t ProcessMailMessage(BPositionIO** io, BEntry* entry, BMessage* headers, BPath* folder,
	                            const char* uid) override;

private:
	BString fMailFolder; // the chain's "path", read once at construction
};

// The name of the e-mail's file in its folder; may add "Date" to `headers`.
BString generateFileName(BMessage* headers);

extern "C" {
BMailFilter* instantiate_mailfilter(BMessage* settings, BMailChainRunner* runner);
status_t descriptive_name(BMessage* settings, char* buffer);
}
