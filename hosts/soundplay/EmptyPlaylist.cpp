/*
 * Answers any id with a zeroed record and B_ENTRY_NOT_FOUND.
 */
#include "EmptyPlaylist.h"

#include <cstring>

#include "file_info.h"

status_t EmptyPlaylist::GetInfo(int32, file_info* info) const
{
	memset(info, 0, sizeof *info);
	return B_ENTRY_NOT_FOUND;
}
