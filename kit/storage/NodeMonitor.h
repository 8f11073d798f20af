// The node monitor: watch_node asks for a B_NODE_MONITOR message whenever a
// node's attributes (B_WATCH_ATTR), stat data (B_WATCH_STAT) or name
// (B_WATCH_NAME: moved or removed) change. Messages go to the target with
// BMessenger::SendMessage, from one monitor thread per process that reads
// inotify.
//
// Message fields: "opcode" (int32), "device" (int32), "node" (int64); for
// B_ATTR_CHANGED also "attr" (string, the attribute's name) and "cause"
// (int32: B_ATTR_CREATED, B_ATTR_REMOVED or B_ATTR_CHANGED); for
// B_ENTRY_MOVED "name" (string, the new leaf), "path" (string, the new
// path), "from directory" and "to directory" (int64 inodes).
//
// B_WATCH_DIRECTORY on a directory reports its entries: B_ENTRY_CREATED
// with "directory" (int64 inode), "name" and "node" (the new entry's
// inode, 0 when it was gone before the monitor looked);
// B_ENTRY_REMOVED with "directory" and "name" (no "node": the entry is
// gone); B_ENTRY_MOVED for a rename inside watched directories with "from
// directory", "to directory", "from name", "name" and "node". A move out of
// the watched directories counts as a removal, a move in as a creation.
//
// inotify says only that "an attribute or the inode changed" (IN_ATTRIB),
// not which attribute. So the monitor keeps a snapshot of each watched
// node's attributes (names, types and values) and, after each event, reads
// them again and sends one message per attribute that was created, removed
// or changed, with its name. Changes that happen before the monitor thread
// gets to read them may be merged: an attribute written 1,000 times in a
// burst may bring fewer messages than writes, but every snapshot is read
// after the events that led to it, so the last state of every attribute
// always brings a message when it differs from the last one reported (a
// value written and written back before the monitor looked brings none). A
// rewrite of an attribute with the very value it had brings one message
// without "attr": inotify reports that something was set, and the monitor
// cannot see what (a chmod to the same mode looks the same). Such a message
// may also follow a burst whose changes were reported already.
//
// Threads: any thread may call watch_node and stop_watching; messages are
// sent without a lock held, so a target may call them from its handler. A
// message already on its way when stop_watching returns may still arrive.
// A target that is gone is dropped at the first failed send. When the
// kernel's event queue overflows, every watched node is compared with its
// snapshot, so even then the last state is reported.
#pragma once

#include "Messenger.h"
#include "Node.h"
#include "SupportDefs.h"

class BHandler;
class BLooper;

// What to watch; flags combine with |. Watching a node again with the same
// target replaces the flags; B_STOP_WATCHING ends that node's watch.
enum {
	B_STOP_WATCHING = 0x0000,
	B_WATCH_NAME = 0x0001,
	B_WATCH_STAT = 0x0002,
	B_WATCH_ATTR = 0x0004,
	B_WATCH_DIRECTORY = 0x0008,
	B_WATCH_ALL = B_WATCH_NAME | B_WATCH_STAT | B_WATCH_ATTR | B_WATCH_DIRECTORY,
};

// "opcode" of a B_NODE_MONITOR message.
enum {
	B_ENTRY_CREATED = 1,
	B_ENTRY_REMOVED,
	B_ENTRY_MOVED,
	B_STAT_CHANGED,
	B_ATTR_CHANGED,
	B_DEVICE_MOUNTED,
	B_DEVICE_UNMOUNTED,
};

// "cause" of a B_ATTR_CHANGED message (or B_ATTR_CHANGED itself).
enum {
	B_ATTR_CREATED = 1,
	B_ATTR_REMOVED = 2,
};

// B_OK; B_BAD_VALUE for a NULL node, unknown flags or an invalid target;
// B_ENTRY_NOT_FOUND when this process has not seen the node (the node_ref
// must come from GetNodeRef in this process) or it is gone; the error of
// inotify otherwise (B_NO_MEMORY when the user's inotify watches are used
// up).
status_t watch_node(const node_ref* node, uint32 flags, BMessenger target);
status_t watch_node(const node_ref* node, uint32 flags, const BHandler* handler,
                    const BLooper* looper = NULL);

// Ends every watch of the target.
status_t stop_watching(BMessenger target);
status_t stop_watching(const BHandler* handler, const BLooper* looper = NULL);
