// The header message of an e-mail: one string field per header line, named
// as the header ("From", "Subject", "Date", "To", "Cc", "Message-ID", ...;
// the common ones in their usual spelling whatever case the mail used),
// unfolded and decoded to UTF-8 (encoded words in any charset GMime knows;
// raw 8-bit text read as UTF-8, else ISO-8859-1). A header that appears
// twice gives two values of its field, in order.
//
// "DESTINATION" is the chain's own field (a filter's choice of folder): a
// header line of that name in the mail is left out, so that a sender cannot
// choose where the mail is stored.
//
// Threads: any thread.
#pragma once

#include <stddef.h>

#include <string>

#include <SupportDefs.h>

class BMessage;

// The most of a message read for its headers; the rest is body.
inline constexpr size_t kMaxMailHeaderBytes = 256 * 1024;

// Adds the header fields found in the first bytes of a message (the header
// block ends at the first empty line; with none, all of `data` is read as
// headers). Bytes that hold no header add nothing; the result is B_OK
// whenever `headers` is valid.
status_t ParseMailHeaders(const char* data, size_t size, BMessage* headers);

// The same for the message in the file at `path` (its first
// kMaxMailHeaderBytes). B_OK, or why the file could not be read.
status_t ReadMailHeaders(const char* path, BMessage* headers);
