// CopyToEnd: copies what is left of one file descriptor into another, going
// on after interrupted reads and short writes. Delivery (standard input into
// the Maildir) and the store (the Maildir file into the chain's folder) use it.
//
// Threads: any thread (one caller per pair of descriptors).
#pragma once

#include <SupportDefs.h>

// B_OK once the input's end is reached, or the status of the failed read or write.
status_t CopyToEnd(int from, int to);
