// XcbReply: owns a reply (or any block) that XCB handed over in malloc'ed
// memory, and frees it when it goes. One alias for the whole backend.
//
// Threads: any (it is a plain owning pointer).
#pragma once

#include <cstdlib>
#include <memory>

namespace kit {

template <typename T> struct XcbFree {
	void operator()(T* p) const { free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, XcbFree<T>>;

} // namespace kit
