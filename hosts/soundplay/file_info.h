// file_info: what the player knows about one item of a playlist, filled by
// PrivatePlaylist::GetInfo. Interface plug-ins read it by position, so the
// fields that they use stay at fixed byte offsets: the file description at
// 256 (text ending in a null byte within its 256 bytes), the frame rate at
// 768 and the frame count at 784. A plain record; copy it freely.
#pragma once

#include <cstddef>

#include <SupportDefs.h>

struct file_info {
	char name[256];         // the item's display name
	char fileDescription[256];  // e.g. "WAV audio"; always null-terminated
	char mimeType[256];     // the file's MIME type, "" when unknown
	float frameRate;        // frames per second
	int32 channels;         // 0 when unknown
	int32 bitRate;          // bits per second, 0 when unknown
	int32 reserved0;
	uint32 frameCount;      // number of frames of the item
	uint32 reserved1;
	int64 fileSize;         // bytes, -1 when unknown
};

static_assert(offsetof(file_info, fileDescription) == 256);
static_assert(offsetof(file_info, frameRate) == 768);
static_assert(offsetof(file_info, frameCount) == 784);
