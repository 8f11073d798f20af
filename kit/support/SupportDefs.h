// Basic integer types, status codes and time values used by every part of
// the kit and by the programs written on it. Plain data; no threads involved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;

typedef int32 status_t;
typedef int64 bigtime_t;  // microseconds
typedef int32 team_id;    // the process id of an application
typedef int32 thread_id;  // the kernel thread id of a looper's thread
typedef int32 port_id;    // the token of a looper's message queue
typedef uint32 type_code;
typedef uint32 perform_code;

#include "Errors.h"

// Microseconds on the kit's clock (see kit/app/Clock.h). Tests replace the
// clock, so code that measures time-outs must use this, not the system clock.
bigtime_t system_time();

#ifndef B_INFINITE_TIMEOUT
#define B_INFINITE_TIMEOUT INT64_MAX
#endif

#define B_MIME_TYPE_LENGTH 256
#define B_FILE_NAME_LENGTH 256
#define B_PATH_NAME_LENGTH 4096
