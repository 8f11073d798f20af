// Sound events. A program registers the names of its events once
// (add_system_beep_event); a person assigns a sound to each name in the
// per-user sound-events file ($XDG_CONFIG_HOME/kit/sound-events, described
// in SoundEvents.h), and system_beep plays the event's sound.
//
// system_beep returns at once: the sound plays on the kit's sound thread
// through libcanberra. An event without a sound, a missing sound file or a
// machine without audio plays nothing and is not an error for the caller.
// With KIT_SOUND_LOG=FILE in the environment every system_beep call appends
// one line with the event name to FILE before it returns, so tests and
// people can see which events a program sounded.
//
// Threads: any thread.
#pragma once

#include "SupportDefs.h"

// Adds the event to the sound-events file unless it is there already (then
// nothing changes). B_BAD_VALUE for a name that the file cannot hold
// (empty, longer than 255 bytes, with "=", a line break, a leading "#" or
// blanks around it); otherwise B_OK or the error of writing the file.
// `flags` is kept for the platform's signature; no flag is defined.
status_t add_system_beep_event(const char* eventName, uint32 flags = 0);

// Plays the sound assigned to the event. B_BAD_VALUE for NULL, else B_OK.
status_t system_beep(const char* eventName);

// The plain beep: the event "Beep".
status_t beep();
