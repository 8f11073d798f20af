#include "PrivatePlaylist.h"

// Defined here so that the class's type information lives in the interface
// library, once for the player and every plug-in.
PrivatePlaylist::~PrivatePlaylist() = default;
