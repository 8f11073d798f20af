// Message codes and constants of the application kit: the system's own
// commands, scripting commands and specifier forms, launch flags.
#pragma once

#include "SupportDefs.h"

enum : uint32 {
	// Answers.
	B_REPLY = '_RPL',
	B_NO_REPLY = '_NRP',
	B_MESSAGE_NOT_UNDERSTOOD = '_MNU',

	// Application and looper life.
	B_QUIT_REQUESTED = '_QRQ',
	B_ARGV_RECEIVED = '_ARG',
	B_REFS_RECEIVED = '_RRC',
	B_READY_TO_RUN = '_RTR',
	B_APP_ACTIVATED = '_ACT',
	B_PULSE = '_PUL',
	B_CANCEL = '_CNC',

	// Interface events (delivered by the display backends).
	B_MOUSE_DOWN = '_MDN',
	B_MOUSE_UP = '_MUP',
	B_MOUSE_MOVED = '_MMV',
	B_KEY_DOWN = '_KYD',
	B_WINDOW_ACTIVATED = '_WAT',
	B_WORKSPACE_ACTIVATED = '_WAC',
	B_WORKSPACES_CHANGED = '_WCG',
	B_WINDOW_MOVED = '_WMV',
	B_WINDOW_RESIZED = '_WRS',
	B_VIEW_RESIZED = '_VRS',
	B_VIEW_MOVED = '_VMV',
	B_SCREEN_CHANGED = '_SCH',
	B_INVALIDATE = '_IVL',  // kit: a redraw request posted to a window

	// Scripting.
	B_GET_PROPERTY = 'PGET',
	B_SET_PROPERTY = 'PSET',
	B_CREATE_PROPERTY = 'PCRT',
	B_DELETE_PROPERTY = 'PDEL',
	B_COUNT_PROPERTIES = 'PCNT',
	B_EXECUTE_PROPERTY = 'PEXE',
	B_GET_SUPPORTED_SUITES = 'SUIT',

	// Storage.
	B_NODE_MONITOR = 'NDMN',
};

// Specifier forms ("what" of a specifier message).
enum {
	B_NO_SPECIFIER = 0,
	B_DIRECT_SPECIFIER = 1,
	B_INDEX_SPECIFIER,
	B_REVERSE_INDEX_SPECIFIER,
	B_RANGE_SPECIFIER,
	B_REVERSE_RANGE_SPECIFIER,
	B_NAME_SPECIFIER,
	B_ID_SPECIFIER,
	B_SPECIFIERS_END = 128,
};

// Launch flags of an application.
enum : uint32 {
	B_SINGLE_LAUNCH = 0x0,
	B_MULTIPLE_LAUNCH = 0x1,
	B_EXCLUSIVE_LAUNCH = 0x2,
	B_LAUNCH_MASK = 0x3,
	B_BACKGROUND_APP = 0x4,
	B_ARGV_ONLY = 0x8,
};

// Scripting errors (kept apart from the support kit's status codes, which
// they do not overlap).
enum {
	B_BAD_SCRIPT_SYNTAX = -100,  // a request no handler could resolve
};

// Looper defaults.
enum {
	B_LOOPER_PORT_DEFAULT_CAPACITY = 200,
	B_NORMAL_PRIORITY = 10,
	B_DISPLAY_PRIORITY = 15,
};

// Mouse buttons, as carried in "buttons".
enum {
	B_PRIMARY_MOUSE_BUTTON = 0x01,
	B_SECONDARY_MOUSE_BUTTON = 0x02,
	B_TERTIARY_MOUSE_BUTTON = 0x04,
};
