// GMime, initialised once per process before the mail kit's first use of it.
// Threads: any thread.
#pragma once

namespace mailkit {

void EnsureGMime();

} // namespace mailkit
