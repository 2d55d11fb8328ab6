#pragma once
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace ferrule {

// Reads `length` bytes at `offset` of the file `fd` into `into`, through short reads and
// interruptions. False when it cannot, with errno set, or 0 when the file ends first.
bool read_exactly(int fd, uint64_t offset, void *into, size_t length);

// Writes `size` bytes to `fd`, where it stands or at `offset`, through short writes and
// interruptions; a descriptor left non-blocking by whoever passed it is waited on. False
// with errno set when it cannot (ENOSPC for a write that takes nothing).
bool write_all(int fd, const void *data, size_t size, std::optional<uint64_t> offset = {});

// SIGPIPE ignored while it lives, the earlier action put back after: a reader that goes
// away gives EPIPE, which is reported, rather than ending the run unseen.
class sigpipe_ignored {
  public:
    sigpipe_ignored();
    ~sigpipe_ignored();
    sigpipe_ignored(const sigpipe_ignored &) = delete;
    sigpipe_ignored &operator=(const sigpipe_ignored &) = delete;

  private:
    struct sigaction earlier_ {};
};

} // namespace ferrule
