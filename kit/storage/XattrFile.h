// XattrFile: the raw Linux extended-attribute calls on one open file
// descriptor, with kit status codes. It does not own the descriptor. A
// descriptor opened with O_PATH (a node the caller may not read) cannot be
// used with the f*xattr calls, so those go through its /proc/self/fd link,
// which leads to the same inode.
//
// Internal to the kit. Threads: as safe as the descriptor it uses.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "SupportDefs.h"

namespace kit {

class XattrFile {
public:
	XattrFile(int fd, bool pathOnly) : fFd(fd), fPathOnly(pathOnly) {}

	// The whole stored value; B_ENTRY_NOT_FOUND when there is none.
	status_t Get(const std::string& name, std::vector<uint8>* value) const;
	status_t Set(const std::string& name, std::span<const uint8> value) const;
	status_t Remove(const std::string& name) const;
	// The kernel's list of names (every namespace), null-separated.
	status_t List(std::vector<char>* names) const;

	// Maps an errno of an extended-attribute call to a kit status:
	// ENOTSUP is B_ATTRIBUTES_UNSUPPORTED, ENODATA B_ENTRY_NOT_FOUND.
	static status_t StatusOf(int error);

private:
	std::string ProcPath() const;

	int fFd;
	bool fPathOnly;
};

} // namespace kit
