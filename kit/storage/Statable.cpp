/*
 * Answers questions about a node by picking fields out of a struct stat that the derived class's
 * GetStat fills on each call; nothing is cached here, so two calls may see different states. The
 * yes-or-no tests turn a failed stat into false, while the getters return its status and write
 * through the caller's pointer only on success.
 */
#include "Statable.h"

#include "Node.h"
#include "NodeRegistry.h"

bool BStatable::IsFile() const
{
	struct stat st;
	return GetStat(&st) == B_OK && S_ISREG(st.st_mode);
}

bool BStatable::IsDirectory() const
{
	struct stat st;
	return GetStat(&st) == B_OK && S_ISDIR(st.st_mode);
}

bool BStatable::IsSymLink() const
{
	struct stat st;
	return GetStat(&st) == B_OK && S_ISLNK(st.st_mode);
}

status_t BStatable::GetNodeRef(node_ref* ref) const
{
	if (!ref)
		return B_BAD_VALUE;
	struct stat st;
	status_t status = GetStat(&st);
	if (status != B_OK)
		return status;
	ref->device = st.st_dev;
	ref->node = st.st_ino;
	// The ref is filled by now, so an empty path still gives B_OK; only the registry entry is left
	// out.
	std::string path = CurrentPath();
	if (!path.empty())
		kit::NodeRegistry::Default().Remember(*ref, path);
	return B_OK;
}

status_t BStatable::GetOwner(uid_t* owner) const
{
	struct stat st;
	status_t status = owner ? GetStat(&st) : B_BAD_VALUE;
	if (status == B_OK)
		*owner = st.st_uid;
	return status;
}

status_t BStatable::GetGroup(gid_t* group) const
{
	struct stat st;
	status_t status = group ? GetStat(&st) : B_BAD_VALUE;
	if (status == B_OK)
		*group = st.st_gid;
	return status;
}

status_t BStatable::GetPermissions(mode_t* permissions) const
{
	struct stat st;
	status_t status = permissions ? GetStat(&st) : B_BAD_VALUE;
	// The mask drops the file type and keeps set-uid, set-gid, sticky and the access bits: 0100644
	// becomes 0644.
	if (status == B_OK)
		*permissions = st.st_mode & 07777;
	return status;
}

status_t BStatable::GetSize(off_t* size) const
{
	struct stat st;
	status_t status = size ? GetStat(&st) : B_BAD_VALUE;
	if (status == B_OK)
		*size = st.st_size;
	return status;
}

status_t BStatable::GetModificationTime(time_t* time) const
{
	struct stat st;
	status_t status = time ? GetStat(&st) : B_BAD_VALUE;
	if (status == B_OK)
		*time = st.st_mtime;
	return status;
}
