// Paths of the original desktop platform that programs name as constants and
// that do not exist on Linux, mapped to what stands in for them here. The
// only one so far is the platform's mail reader, "/boot/beos/apps/BeMail":
// it names the desktop entry of the desktop's default mail reader (the
// application for message/rfc822, else for mailto: links), so that the
// reader's icon and launch work through the entry. With no mail reader
// installed, or when the path exists on this machine, it stays as it is.
//
// BEntry (and so get_ref_for_path) maps every path it is given.
// Threads: any thread. The answer is kept until an applications folder or
// a mimeapps.list changes, so a mail reader installed or chosen a moment
// ago is found.
#pragma once

#include <string>

namespace kit {

inline constexpr const char* kPlatformMailReaderPath = "/boot/beos/apps/BeMail";

// `path`, or what stands in for it on this desktop.
std::string MapPlatformPath(const char* path);

} // namespace kit
