// EmptyPlaylist: a playlist a plug-in asked the host to add. The host plays
// only what the followed player plays, so it stays without items.
//
// Threads: immutable; any thread.
#pragma once

#include "PrivatePlaylist.h"

class EmptyPlaylist : public PrivatePlaylist {
public:
	bool IsValid() const override { return true; }
	int32 CurrentID() const override { return -1; }
	BString PathForItem(int32) const override { return BString(); }
	status_t GetInfo(int32 id, file_info* info) const override;
	BString CurrentName() const override { return BString(); }
	double Position() const override { return 0.0; }
	double Pitch() const override { return 1.0; }
};
