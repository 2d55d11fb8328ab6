#pragma once
// A scratch console directory and a small host speaking the link protocol through the
// stand-in's ftdi_* calls, for the virtual console's own tests.
#include <cstdint>
#include <ftdi.h>
#include <span>
#include <string>
#include <vector>

namespace vctest {

using ByteVec = std::vector<std::uint8_t>;

class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    const std::string &path() const { return path_; }
    void write(const std::string &name, const std::string &text) const;
    std::string read(const std::string &name) const;
    bool exists(const std::string &name) const;
    long long size(const std::string &name) const;
    // Writes the scenario and restarts the stand-in on this directory.
    void start(const std::string &scenario) const;

  private:
    std::string path_;
};

ByteVec bytes_of(const std::string &text);
ByteVec pattern(std::size_t size, unsigned seed);

class TestHost {
  public:
    TestHost(); // ftdi_new + ftdi_usb_open; check opened()
    ~TestHost();
    TestHost(const TestHost &) = delete;
    TestHost &operator=(const TestHost &) = delete;

    bool opened() const { return open_result_ == 0; }
    ftdi_context *ctx() const { return ctx_; }

    void write(std::span<const std::uint8_t> bytes); // in pieces of up to 128, like the host
    void write_byte(std::uint8_t byte) { write(std::span<const std::uint8_t>(&byte, 1)); }
    // Up to n bytes; gives up after a few empty reads.
    ByteVec read(std::size_t n);
    // One ftdi_read_data call of up to n bytes.
    ByteVec read_once(std::size_t n);
    // Sends a command frame and returns the answer byte (0 when none came).
    std::uint8_t command(std::uint8_t code, std::uint32_t f1, std::uint32_t f2);

    // Host->console data phase. Answers 'A' on a wrong CRC, at most max_tries per block.
    // Returns the 1-based numbers of the blocks whose CRC came back wrong, one per bad try.
    std::vector<unsigned> send_data(std::span<const std::uint8_t> data, unsigned max_tries = 4);
    // Console->host data phase; bad tries as for send_data.
    ByteVec receive_data(std::uint32_t length, std::vector<unsigned> *bad_tries = nullptr,
                         unsigned max_tries = 4);

  private:
    ftdi_context *ctx_ = nullptr;
    int open_result_ = -1;
};

} // namespace vctest
