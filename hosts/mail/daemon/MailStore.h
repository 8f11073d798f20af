// Storing a processed message in its folder under the mail kit's file name
// (MailFileName), so that a notice's click target names it. The Maildir
// copy is left as it is; the stored file is a copy written to a temporary
// name and linked into place, so an existing file is never overwritten: a
// different message under the same name gets " 2", " 3", ... appended, and
// the same message stored twice is kept once.
//
// Threads: any thread.
#pragma once

#include <string>

#include <String.h>
#include <SupportDefs.h>

// Copies the message at `source` into `folder` (made when missing) as
// `name`; the stored path in `stored`.
status_t StoreMail(const char* source, const std::string& folder, const BString& name,
                   std::string* stored);
