/*
 * Keeps a file system entry as a resolved directory (fDirectory) plus a leaf name (fName), with
 * fStatus telling whether the two are valid. SetTo fills them through SetToOnce, which splits one
 * path, and repeats that for each symbolic link when asked to traverse. The directory must exist,
 * but the leaf may be missing, so an entry can name a file still to be created. The other methods
 * check fStatus first and build the path anew from the two parts for each system call.
 */
#include "Entry.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Path.h"
#include "PlatformPaths.h"

namespace {

// Links followed before giving up, as the kernel does (ELOOP).
constexpr int kMaxLinks = 40;

} // namespace

BEntry::BEntry() = default;

BEntry::BEntry(const char* path, bool traverse)
{
	SetTo(path, traverse);
}

BEntry::BEntry(const entry_ref* ref, bool traverse)
{
	SetTo(ref, traverse);
}

status_t BEntry::SetTo(const entry_ref* ref, bool traverse)
{
	// An empty directory is refused here, because the name alone would otherwise be resolved
	// against the working directory.
	if (!ref || ref->IsEmpty() || ref->directory.empty()) {
		Unset();
		return fStatus = B_BAD_VALUE;
	}
	return SetTo(kit::JoinPath(ref->directory, ref->name).c_str(), traverse);
}

status_t BEntry::SetTo(const char* path, bool traverse)
{
	Unset();
	if (!path)
		return fStatus = B_BAD_VALUE;
	if (path[0] == '\0')
		return fStatus = B_ENTRY_NOT_FOUND;
	status_t status = SetToOnce(kit::MapPlatformPath(path));
	// Each round replaces the entry with its link's target. A leaf that is missing or is no link
	// ends the loop with B_OK, so a dangling link leads to an entry for its missing target.
	for (int links = 0; status == B_OK && traverse; links++) {
		std::string link = FullPath();
		struct stat st;
		if (lstat(link.c_str(), &st) < 0 || !S_ISLNK(st.st_mode))
			break;
		// Rounds 0 to 39 follow 40 links; if the entry is still a link in round 40, the chain is
		// too long or a loop.
		if (links == kMaxLinks) {
			status = B_LINK_LIMIT;
			break;
		}
		char target[PATH_MAX];
		ssize_t length = readlink(link.c_str(), target, sizeof(target) - 1);
		if (length < 0) {
			status = status_from_errno(errno);
			break;
		}
		// readlink writes no null byte; the size passed above leaves room for this one.
		target[length] = '\0';
		// A relative target is relative to the link's directory.
		std::string next =
		        target[0] == '/' ? std::string(target) : kit::JoinPath(fDirectory, target);
		status = SetToOnce(next);
	}
	if (status != B_OK) {
		Unset();
		return fStatus = status;
	}
	return fStatus = B_OK;
}

// Splits `path` into its resolved directory and its leaf, without looking
// at the leaf.
status_t BEntry::SetToOnce(const std::string& path)
{
	// Lexical cleaning would turn "link/.." into the link's directory, which
	// is not where the kernel goes, so split the text first and resolve the
	// directory part for real.
	std::string text = path;
	if (text[0] != '/') {
		char cwd[PATH_MAX];
		if (!getcwd(cwd, sizeof(cwd)))
			return status_from_errno(errno);
		text = kit::JoinPath(cwd, text);
	}
	// Drops trailing slashes but keeps the root: "/a/b//" becomes "/a/b", and "/" stays and yields
	// an empty leaf below.
	while (text.size() > 1 && text.back() == '/')
		text.pop_back();
	size_t slash = text.rfind('/');
	// For "/etc" the slash is at 0 and the part before it would be empty, so the directory is "/"
	// and the leaf "etc".
	std::string directory = slash == 0 ? "/" : text.substr(0, slash);
	std::string leaf = text.substr(slash + 1);

	char resolved[PATH_MAX];
	if (leaf.empty() || leaf == "." || leaf == "..") {
		// The root, or a path ending in a dot: the place must exist.
		if (!realpath(text.c_str(), resolved))
			return status_from_errno(errno);
		std::string whole = resolved;
		// The root has no leaf of its own, so it is stored as "/" and "."; FullPath and GetParent
		// look for that name. No other entry gets it, as a leaf of "." is replaced by the real
		// name.
		if (whole == "/") {
			fDirectory = "/";
			fName = ".";
			return B_OK;
		}
		// Splits the resolved path again: if "/usr/lib/.." resolves to "/usr", the directory is
		// "/" and the leaf "usr".
		slash = whole.rfind('/');
		directory = slash == 0 ? "/" : whole.substr(0, slash);
		leaf = whole.substr(slash + 1);
	}
	// Keeps the name and its null byte within B_FILE_NAME_LENGTH bytes, which GetName relies on.
	if (leaf.size() >= B_FILE_NAME_LENGTH)
		return B_NAME_TOO_LONG;
	if (!realpath(directory.c_str(), resolved))
		return status_from_errno(errno);
	struct stat st;
	if (stat(resolved, &st) < 0)
		return status_from_errno(errno);
	// realpath also accepts a plain file, so "/etc/passwd/x" gets this far and is refused here.
	if (!S_ISDIR(st.st_mode))
		return B_NOT_A_DIRECTORY;
	// Set only after every check has passed; SetTo reads fDirectory in its next round to resolve a
	// relative link.
	fDirectory = resolved;
	fName = leaf;
	return B_OK;
}

void BEntry::Unset()
{
	fDirectory.clear();
	fName.clear();
	fStatus = B_NO_INIT;
}

std::string BEntry::FullPath() const
{
	if (fName == ".")
		return fDirectory;
	return kit::JoinPath(fDirectory, fName);
}

std::string BEntry::CurrentPath() const
{
	return fStatus == B_OK ? FullPath() : std::string();
}

bool BEntry::Exists() const
{
	// Uses lstat through GetStat, so a dangling link exists.
	struct stat st;
	return GetStat(&st) == B_OK;
}

status_t BEntry::GetStat(struct stat* st) const
{
	if (fStatus != B_OK)
		return fStatus;
	if (!st)
		return B_BAD_VALUE;
	return lstat(FullPath().c_str(), st) < 0 ? status_from_errno(errno) : B_OK;
}

status_t BEntry::GetRef(entry_ref* ref) const
{
	if (!ref)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	ref->directory = fDirectory;
	ref->name = fName;
	return B_OK;
}

status_t BEntry::GetPath(BPath* path) const
{
	if (!path)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	return path->SetTo(FullPath().c_str());
}

status_t BEntry::GetName(char* buffer) const
{
	if (!buffer)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	// Copies the null byte too. The caller's buffer needs room for B_FILE_NAME_LENGTH bytes, as no
	// size is passed.
	memcpy(buffer, fName.c_str(), fName.size() + 1);
	return B_OK;
}

status_t BEntry::GetParent(BEntry* parent) const
{
	if (!parent)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	// The root has no parent; the caller's entry is unset so that it does not keep an earlier
	// value.
	if (fName == ".") {
		parent->Unset();
		return B_ENTRY_NOT_FOUND;
	}
	return parent->SetTo(fDirectory.c_str());
}

status_t BEntry::Rename(const char* path, bool clobber)
{
	if (!path || path[0] == '\0')
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	// A relative target is relative to the entry's directory, as a plain
	// new name is.
	std::string target = path[0] == '/' ? std::string(path) : kit::JoinPath(fDirectory, path);
	std::string source = FullPath();
	// With RENAME_NOREPLACE the kernel checks for an existing target and renames in one step, so
	// no file created in between can be overwritten.
	int result = clobber ? rename(source.c_str(), target.c_str())
	                     : renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(),
	                                 RENAME_NOREPLACE);
	if (result < 0)
		return status_from_errno(errno);
	// The entry follows the file to its new place. If the new path cannot be resolved, the rename
	// still counts as B_OK and the entry keeps its old path.
	BEntry moved(target.c_str());
	if (moved.InitCheck() == B_OK)
		*this = moved;
	return B_OK;
}

status_t BEntry::Remove()
{
	if (fStatus != B_OK)
		return fStatus;
	std::string path = FullPath();
	struct stat st;
	if (lstat(path.c_str(), &st) < 0)
		return status_from_errno(errno);
	// lstat does not follow links, so a link to a directory is unlinked and the directory stays.
	// rmdir fails on a directory that is not empty. The entry itself stays set and can be used
	// again.
	int result = S_ISDIR(st.st_mode) ? rmdir(path.c_str()) : unlink(path.c_str());
	return result < 0 ? status_from_errno(errno) : B_OK;
}

bool BEntry::operator==(const BEntry& other) const
{
	// Unless both are valid, the status decides: two entries that failed with the same error are
	// equal, a valid and an invalid one are not.
	if (fStatus != B_OK || other.fStatus != B_OK)
		return fStatus == other.fStatus;
	return fDirectory == other.fDirectory && fName == other.fName;
}

status_t get_ref_for_path(const char* path, entry_ref* ref)
{
	if (!path || !ref)
		return B_BAD_VALUE;
	BEntry entry(path);
	status_t status = entry.InitCheck();
	if (status != B_OK)
		return status;
	return entry.GetRef(ref);
}
