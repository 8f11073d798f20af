// BStatable: what BNode and BEntry share: the stat information of the node
// or entry they stand for, and its node_ref (device and inode).
//
// An object of a derived class is used by one thread at a time.
#pragma once

#include <sys/stat.h>

#include <string>

#include "SupportDefs.h"

struct node_ref;

class BStatable {
public:
	virtual ~BStatable() = default;

	virtual status_t GetStat(struct stat* st) const = 0;

	bool IsFile() const;
	bool IsDirectory() const;
	bool IsSymLink() const;

	// The device and inode. Also lets watch_node find this node later in
	// this process (inotify watches by path, a node_ref names no path).
	status_t GetNodeRef(node_ref* ref) const;
	status_t GetOwner(uid_t* owner) const;
	status_t GetGroup(gid_t* group) const;
	status_t GetPermissions(mode_t* permissions) const;
	status_t GetSize(off_t* size) const;
	status_t GetModificationTime(time_t* time) const;

protected:
	// A path that reaches the node now, for the node registry; empty when
	// none is known.
	virtual std::string CurrentPath() const = 0;
};
