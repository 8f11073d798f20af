// Status codes of the kit. B_OK (0) is success; every error is negative so
// that calls which return a count or a size can return an error instead.
#pragma once

#include <cstdint>

enum {
	B_OK = 0,
	B_NO_ERROR = 0,
	B_ERROR = -1,

	B_NO_MEMORY = -2,
	B_BAD_VALUE = -3,
	B_BAD_TYPE = -4,
	B_NAME_NOT_FOUND = -5,
	B_BAD_INDEX = -6,
	B_TIMED_OUT = -7,
	B_WOULD_BLOCK = -8,
	B_BAD_HANDLER = -9,
	B_BAD_PORT_ID = -10,
	B_BAD_TEAM_ID = -11,
	B_MISMATCHED_VALUES = -12,
	B_NOT_ALLOWED = -13,
	B_BUSY = -14,
	B_INTERRUPTED = -15,
	B_UNSUPPORTED = -16,
	B_NO_INIT = -17,
	B_ENTRY_NOT_FOUND = -18,
	B_FILE_EXISTS = -19,
	B_PERMISSION_DENIED = -20,
	B_IO_ERROR = -21,
	B_NOT_A_DIRECTORY = -22,
	B_IS_A_DIRECTORY = -23,
	B_NAME_TOO_LONG = -24,
	B_LINK_LIMIT = -25,
	B_DEVICE_FULL = -26,
	B_FILE_ERROR = -27,
	B_BAD_DATA = -28,
	B_BUFFER_OVERFLOW = -29,
	B_LAUNCH_FAILED = -30,
	B_LAUNCH_FAILED_APP_NOT_FOUND = -31,
	B_ALREADY_RUNNING = -32,
	B_BAD_REPLY = -33,
	B_DUPLICATE_REPLY = -34,
	B_MESSAGE_TO_SELF = -35,
	B_CANCELED = -36,
	B_BAD_ADDRESS = -37,
	B_NOT_INITIALIZED = B_NO_INIT,
	B_NOT_SUPPORTED = B_UNSUPPORTED,
	// Attributes: the file system does not store user extended attributes.
	B_ATTRIBUTES_UNSUPPORTED = -38,
	// A launch that reached a program which cannot take kit messages.
	B_LAUNCH_FAILED_NO_MESSAGES = -39,
	// Add-ons: an image id that names no loaded add-on, a symbol the add-on
	// does not export, a file that cannot be loaded as an add-on.
	B_BAD_IMAGE_ID = -40,
	B_MISSING_SYMBOL = -41,
	B_NOT_AN_EXECUTABLE = -42,
};

// Maps an errno value to the closest kit status code.
int32_t status_from_errno(int error);

// A short English text for a status code, for diagnostics.
const char* status_text(int32_t status);
