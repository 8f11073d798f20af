/*
 * Holds two lookup tables, one from errno to kit status and one from status to text, which can be
 * chained: ENOENT becomes B_ENTRY_NOT_FOUND, which reads "no such file or directory". Neither
 * keeps state, and both end in a default, so every input gets an answer.
 */
#include "Errors.h"

#include <cerrno>

// Takes the positive errno value as an argument and does not read errno itself; a negated one such
// as -ENOENT falls through to B_ERROR. The mapping cannot be reversed, since EACCES and EPERM
// share a status, as do ENOENT and ENODATA.
int32_t status_from_errno(int error)
{
	switch (error) {
		case 0: return B_OK;
		case ENOMEM: return B_NO_MEMORY;
		case EINVAL: return B_BAD_VALUE;
		case ENOENT: return B_ENTRY_NOT_FOUND;
		case EEXIST: return B_FILE_EXISTS;
		case EACCES:
		case EPERM: return B_PERMISSION_DENIED;
		case EIO: return B_IO_ERROR;
		case ENOTDIR: return B_NOT_A_DIRECTORY;
		case EISDIR: return B_IS_A_DIRECTORY;
		case ENAMETOOLONG: return B_NAME_TOO_LONG;
		case ELOOP: return B_LINK_LIMIT;
		case ENOSPC: return B_DEVICE_FULL;
		case ETIMEDOUT: return B_TIMED_OUT;
		// On Linux EWOULDBLOCK is the same number, so it is covered here and a case of its own
		// would not compile.
		case EAGAIN: return B_WOULD_BLOCK;
		case EINTR: return B_INTERRUPTED;
		case EBUSY: return B_BUSY;
		case ENODATA: return B_ENTRY_NOT_FOUND;
		case ERANGE: return B_BUFFER_OVERFLOW;
		// On Linux EOPNOTSUPP has the same value, so it gets the attribute status as well.
		case ENOTSUP: return B_ATTRIBUTES_UNSUPPORTED;
		case EFAULT: return B_BAD_ADDRESS;
		default: return B_ERROR;
	}
}

// Returns string literals, never null: they stay valid for the whole run and must not be freed.
const char* status_text(int32_t status)
{
	switch (status) {
		case B_OK: return "no error";
		case B_ERROR: return "general error";
		case B_NO_MEMORY: return "out of memory";
		case B_BAD_VALUE: return "bad value";
		case B_BAD_TYPE: return "bad type";
		case B_NAME_NOT_FOUND: return "name not found";
		case B_BAD_INDEX: return "index out of range";
		case B_TIMED_OUT: return "timed out";
		case B_WOULD_BLOCK: return "operation would block";
		case B_BAD_HANDLER: return "bad handler";
		case B_BAD_PORT_ID: return "bad port";
		case B_BAD_TEAM_ID: return "no such application";
		case B_MISMATCHED_VALUES: return "mismatched values";
		case B_NOT_ALLOWED: return "operation not allowed";
		case B_BUSY: return "busy";
		case B_INTERRUPTED: return "interrupted";
		// B_NOT_SUPPORTED is an alias of this value, as B_NOT_INITIALIZED is of B_NO_INIT; a
		// second case for an alias would be a duplicate label.
		case B_UNSUPPORTED: return "not supported";
		case B_NO_INIT: return "not initialised";
		case B_ENTRY_NOT_FOUND: return "no such file or directory";
		case B_FILE_EXISTS: return "file exists";
		case B_PERMISSION_DENIED: return "permission denied";
		case B_IO_ERROR: return "input/output error";
		case B_NOT_A_DIRECTORY: return "not a directory";
		case B_IS_A_DIRECTORY: return "is a directory";
		case B_NAME_TOO_LONG: return "name too long";
		case B_LINK_LIMIT: return "too many symbolic links";
		case B_DEVICE_FULL: return "no space left on device";
		case B_FILE_ERROR: return "file error";
		case B_BAD_DATA: return "bad data";
		case B_BUFFER_OVERFLOW: return "buffer too small";
		case B_LAUNCH_FAILED: return "launch failed";
		case B_LAUNCH_FAILED_APP_NOT_FOUND: return "application not found";
		case B_ALREADY_RUNNING: return "already running";
		case B_BAD_REPLY: return "bad reply";
		case B_DUPLICATE_REPLY: return "duplicate reply";
		case B_MESSAGE_TO_SELF: return "message to self";
		case B_CANCELED: return "canceled";
		case B_BAD_ADDRESS: return "bad address";
		case B_ATTRIBUTES_UNSUPPORTED: return "file system does not support user extended attributes";
		case B_LAUNCH_FAILED_NO_MESSAGES: return "launched, but the program cannot receive messages";
		case B_BAD_IMAGE_ID: return "no such add-on";
		case B_MISSING_SYMBOL: return "symbol not found in add-on";
		case B_NOT_AN_EXECUTABLE: return "not a loadable add-on";
		// A status code added to the enum shows up as this text until it gets a case above.
		default: return "unknown error";
	}
}
