// UniqueFd: owns one file descriptor and closes it when it goes away. Every
// descriptor of the transport and the roster lives in one of these, so that
// no error path leaks a socket or a lock.
//
// Threads: a plain value; the owner guards it.
#pragma once

#include <unistd.h>

#include <utility>

namespace kit::transport {

class UniqueFd {
public:
	UniqueFd() = default;
	explicit UniqueFd(int fd) : fFd(fd) {}
	UniqueFd(UniqueFd&& other) noexcept : fFd(std::exchange(other.fFd, -1)) {}
	UniqueFd& operator=(UniqueFd&& other) noexcept
	{
		if (this != &other)
			Reset(std::exchange(other.fFd, -1));
		return *this;
	}
	UniqueFd(const UniqueFd&) = delete;
	UniqueFd& operator=(const UniqueFd&) = delete;
	~UniqueFd() { Reset(); }

	int Get() const { return fFd; }
	bool IsValid() const { return fFd >= 0; }
	explicit operator bool() const { return IsValid(); }
	int Release() { return std::exchange(fFd, -1); }
	void Reset(int fd = -1)
	{
		if (fFd >= 0)
			::close(fFd);
		fFd = fd;
	}

private:
	int fFd = -1;
};

} // namespace kit::transport
