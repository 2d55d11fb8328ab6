#pragma once
#include <unistd.h>

namespace ferrule {

// An open file descriptor, closed with its owner.
class file_descriptor {
  public:
    file_descriptor() = default;
    explicit file_descriptor(int fd) : fd_(fd) {}
    file_descriptor(const file_descriptor &) = delete;
    file_descriptor &operator=(const file_descriptor &) = delete;
    file_descriptor(file_descriptor &&other) noexcept : fd_(other.release()) {}
    file_descriptor &operator=(file_descriptor &&other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~file_descriptor() { reset(); }

    int get() const { return fd_; }
    // Gives up ownership without closing.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

} // namespace ferrule
