// The mail kit's text helpers for header values (already decoded to UTF-8):
// the thread subject of a subject, the display name of an address, and the
// time of a date.
//
// Threads: any thread.
#pragma once

#include <time.h>

#include <String.h>

// Reduces `subject`, in place, to its thread subject: reply and forward
// prefixes ("Re:", "Fwd:", "Fw:", "AW:", "WG:", "SV:", "VS:", "Antw:", also
// counted as "Re[2]:" or "Re^2:") and list tags in brackets ("[list]") are
// stripped from its start, repeatedly and without regard to case, with the
// white space around them.
void SubjectToThread(BString& subject);

// Reduces an address header value, in place, to the display name of its
// first address ("Name <addr>", "\"Name\" <addr>" and "addr (Name)" all
// give Name, unquoted), or to the bare address when there is no name. A
// value that is no address at all is only trimmed.
void extract_address_name(BString& address);

// The seconds since the epoch of a date header value: RFC 5322 dates with
// numeric or named zones, and the obsolete forms (two-digit years, zone
// names such as "EST" or "UT", missing seconds or day name). -1 when the
// text is no date.
time_t ParseDateWithTimeZone(const char* date);
