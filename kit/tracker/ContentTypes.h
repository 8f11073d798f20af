// The MIME type of a file system entry from the shared MIME database
// (through GIO's content types: the file name's globs, then the first
// bytes of a regular file), and the icon names that type has.
//
// Threads: any thread (GIO's content type functions are thread-safe).
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

namespace kit {

// The type of the entry at `path`, whose (not followed) status is `info`:
// "inode/directory" and the other inode types for what is no regular file.
std::string ContentTypeOf(const std::string& path, const struct stat& info);

// The type's icon names, most specific first ("text-x-csrc",
// "text-x-generic", ...), without symbolic variants.
std::vector<std::string> ContentTypeIconNames(const std::string& type);

// Whether the type is a kind of text (text/plain and its subtypes).
bool ContentTypeIsText(const std::string& type);

} // namespace kit
