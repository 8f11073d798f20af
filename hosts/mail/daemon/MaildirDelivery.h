// Delivering a message into a Maildir the safe way: written whole under a
// unique name in tmp/, flushed to disk, then linked into new/ (a link never
// replaces a file) and unlinked from tmp/. A failure leaves nothing in new/.
//
// Threads: any thread.
#pragma once

#include <string>

#include <SupportDefs.h>

// Makes DIR, DIR/tmp, DIR/new and DIR/cur when missing.
status_t MakeMaildir(const std::string& maildir);

// Reads `input` to its end into the Maildir; the new file's path in
// `delivered`.
status_t DeliverToMaildir(int input, const std::string& maildir, std::string* delivered);
