#pragma once
#include <unistd.h>

#include <string>
#include <utility>

#include "sys_check.h"

namespace brox_test {

// Owns one file descriptor. The destructor closes it and ignores errors;
// call close() where a failed close must be reported (after writing).
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

    void reset() noexcept {
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    }
    void close(const std::string& what) { sys_check(::close(std::exchange(fd_, -1)), what); }

  private:
    int fd_ = -1;
};

}  // namespace brox_test
