/*
 * Turns path text into a clean absolute form and stores it with a status. The SetTo forms reduce
 * their input to one string for SetToAbsolute, which cleans it, optionally resolves links, checks
 * the length and only then replaces fPath. Failed SetTo calls leave the object unset with the
 * error in fStatus, which Path and Leaf report as NULL.
 */
#include "Path.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "Entry.h"

namespace kit {

bool CleanPath(const std::string& path, std::string* result)
{
	std::string absolute;
	if (path.empty() || path[0] != '/') {
		char cwd[PATH_MAX];
		if (!getcwd(cwd, sizeof(cwd)))
			return false;
		absolute = cwd;
		absolute += '/';
	}
	absolute += path;

	std::vector<std::string> parts;
	size_t start = 0;
	// Splitting "/a//b/../c/" drops the empty pieces, lets ".." remove "b" and gives "/a/c". A
	// ".." at the root has nothing to remove and is ignored.
	while (start <= absolute.size()) {
		size_t end = absolute.find('/', start);
		if (end == std::string::npos)
			end = absolute.size();
		std::string part = absolute.substr(start, end - start);
		if (part == "..") {
			if (!parts.empty())
				parts.pop_back();
		} else if (!part.empty() && part != ".") {
			parts.push_back(std::move(part));
		}
		start = end + 1;
	}

	result->clear();
	for (const std::string& part : parts) {
		*result += '/';
		*result += part;
	}
	if (result->empty())
		*result = "/";
	return true;
}

std::string JoinPath(const std::string& directory, const std::string& leaf)
{
	if (directory.empty() || directory.back() != '/')
		return directory + "/" + leaf;
	return directory + leaf;
}

} // namespace kit

BPath::BPath() = default;

BPath::BPath(const char* dir, const char* leaf, bool normalize)
{
	SetTo(dir, leaf, normalize);
}

BPath::BPath(const BPath& dir, const char* leaf, bool normalize)
{
	// An uninitialised dir passes NULL here, which SetTo turns into B_BAD_VALUE.
	SetTo(dir.Path(), leaf, normalize);
}

BPath::BPath(const entry_ref* ref)
{
	SetTo(ref);
}

BPath::BPath(const BEntry* entry)
{
	SetTo(entry);
}

status_t BPath::SetTo(const char* path, const char* leaf, bool normalize)
{
	if (!path || (leaf && leaf[0] == '/')) {
		Unset();
		return fStatus = B_BAD_VALUE;
	}
	std::string whole = path;
	if (leaf && leaf[0] != '\0')
		whole = kit::JoinPath(whole, leaf);
	return SetToAbsolute(std::move(whole), normalize);
}

status_t BPath::SetTo(const entry_ref* ref)
{
	if (!ref || ref->IsEmpty() || ref->directory.empty()) {
		Unset();
		return fStatus = B_BAD_VALUE;
	}
	return SetToAbsolute(kit::JoinPath(ref->directory, ref->name), false);
}

status_t BPath::SetTo(const BEntry* entry)
{
	if (!entry) {
		Unset();
		return fStatus = B_BAD_VALUE;
	}
	entry_ref ref;
	status_t status = entry->GetRef(&ref);
	if (status != B_OK) {
		Unset();
		return fStatus = status;
	}
	return SetTo(&ref);
}

status_t BPath::SetToAbsolute(std::string path, bool normalize)
{
	std::string clean;
	if (!kit::CleanPath(path, &clean)) {
		Unset();
		return fStatus = status_from_errno(errno);
	}
	if (normalize) {
		// Resolve links through the longest part that must exist: the whole
		// path when it exists, else its parent (the leaf may be new).
		char resolved[PATH_MAX];
		if (realpath(clean.c_str(), resolved)) {
			clean = resolved;
		} else {
			// The cleaned path starts with a slash, so rfind finds one; index 0, as in "/new",
			// means the parent is the root.
			size_t slash = clean.rfind('/');
			std::string parent = slash == 0 ? "/" : clean.substr(0, slash);
			if (!realpath(parent.c_str(), resolved)) {
				// Saved before Unset so that nothing done there can change the error reported.
				int error = errno;
				Unset();
				return fStatus = status_from_errno(error);
			}
			clean = kit::JoinPath(resolved, clean.substr(slash + 1));
		}
	}
	// Checked after links are resolved, since that can lengthen the path.
	if (clean.size() >= B_PATH_NAME_LENGTH) {
		Unset();
		return fStatus = B_NAME_TOO_LONG;
	}
	fPath = std::move(clean);
	return fStatus = B_OK;
}

void BPath::Unset()
{
	fPath.clear();
	fStatus = B_NO_INIT;
}

status_t BPath::Append(const char* path, bool normalize)
{
	if (fStatus != B_OK)
		return fStatus;
	if (!path || path[0] == '/')
		return B_BAD_VALUE;
	if (path[0] == '\0')
		return B_OK;
	// Built in a separate object, so a failed append leaves this path as it was.
	BPath appended;
	status_t status = appended.SetToAbsolute(kit::JoinPath(fPath, path), normalize);
	if (status != B_OK)
		return status;
	*this = appended;
	return B_OK;
}

const char* BPath::Path() const
{
	return fStatus == B_OK ? fPath.c_str() : NULL;
}

const char* BPath::Leaf() const
{
	if (fStatus != B_OK)
		return NULL;
	// For "/a/b" the last slash is at 2, so the leaf starts at 3; for "/" this points at the
	// terminating null, an empty string.
	return fPath.c_str() + fPath.rfind('/') + 1;
}

status_t BPath::GetParent(BPath* parent) const
{
	if (!parent)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	if (fPath == "/")
		return B_ENTRY_NOT_FOUND;
	size_t slash = fPath.rfind('/');
	// The argument is a new string, so parent may be this same object.
	return parent->SetToAbsolute(slash == 0 ? "/" : fPath.substr(0, slash), false);
}

bool BPath::operator==(const BPath& other) const
{
	// Two unset paths are equal only when they hold the same error.
	return fStatus == other.fStatus && fPath == other.fPath;
}

bool BPath::operator==(const char* path) const
{
	if (fStatus != B_OK)
		return path == NULL;
	return path && fPath == path;
}
