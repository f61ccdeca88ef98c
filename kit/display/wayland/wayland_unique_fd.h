// UniqueFd: sole ownership of a file descriptor (an eventfd, a shared-memory file), closed when
// the owner goes.
#pragma once

#include <unistd.h>

#include <utility>

namespace kit::wayland {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fFd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fFd(std::exchange(other.fFd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) Reset(std::exchange(other.fFd, -1));
        return *this;
    }
    ~UniqueFd() { Reset(); }

    int get() const { return fFd; }
    explicit operator bool() const { return fFd >= 0; }
    void Reset(int fd = -1) {
        if (fFd >= 0) close(fFd);
        fFd = fd;
    }

private:
    int fFd = -1;
};

}  // namespace kit::wayland
