/*
 * Gives the console tests a throwaway directory to run in and a host end of the link built on
 * ftdi_* calls. A test puts its scenario in the directory through start(), opens a TestHost, then
 * sends command frames and moves data in blocks of up to 2048 bytes. Both data phases check each
 * block with a CRC-8, answering 'N' to go on and 'A' to have the block repeated.
 */
#include "test_host.h"

#include "crc8.h"
#include "frame.h"
#include "vconsole/standin.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace vctest {

ScratchDir::ScratchDir() {
    std::string name = (fs::temp_directory_path() / "vconsole-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the string's own writable buffer; name then
    // holds the real path.
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // The error_code overload keeps a failed cleanup from throwing out of the destructor.
    fs::remove_all(path_, ignored);
}

void ScratchDir::write(const std::string &name, const std::string &text) const {
    std::ofstream(path_ + "/" + name, std::ios::binary | std::ios::trunc) << text;
}

std::string ScratchDir::read(const std::string &name) const {
    std::ifstream in(path_ + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool ScratchDir::exists(const std::string &name) const {
    return fs::exists(path_ + "/" + name);
}

long long ScratchDir::size(const std::string &name) const {
    std::error_code error;
    const auto n = fs::file_size(path_ + "/" + name, error);
    // -1 marks a file whose size can't be had, such as a missing one, while an empty file gives 0.
    return error ? -1 : static_cast<long long>(n);
}

void ScratchDir::start(const std::string &scenario) const {
    // The reset is handed only the directory, so the scenario file has to be there first.
    write("scenario", scenario);
    vconsole_standin_reset(path_.c_str());
}

ByteVec bytes_of(const std::string &text) {
    return ByteVec(text.begin(), text.end());
}

// i * 13 alone repeats every 256 bytes; i >> 9 shifts the values in each 512-byte stretch, so with
// seed 0 byte 0 is 0 and byte 512 is 1.
ByteVec pattern(std::size_t size, unsigned seed) {
    ByteVec bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 13 + seed * 101 + (i >> 9));
    return bytes;
}

TestHost::TestHost() : ctx_(ftdi_new()) {
    // Without a context open_result_ stays -1, so opened() is false.
    if (ctx_ != nullptr) open_result_ = ftdi_usb_open(ctx_, 0x0403, 0x6001);
}

TestHost::~TestHost() {
    if (ctx_ == nullptr) return;
    if (opened()) ftdi_usb_close(ctx_);
    ftdi_free(ctx_);
}

void TestHost::write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const std::size_t n = std::min<std::size_t>(bytes.size(), 128);
        ftdi_write_data(ctx_, bytes.data(), static_cast<int>(n));
        bytes = bytes.subspan(n);
    }
}

ByteVec TestHost::read(std::size_t n) {
    ByteVec got(n);
    std::size_t done = 0;
    int empty_reads = 0;
    // Empty reads are counted over the whole call: progress in between does not reset the count.
    // An error ends the loop at once, and the bytes so far are still returned.
    while (done < n && empty_reads < 3) {
        const int r = ftdi_read_data(ctx_, got.data() + done, static_cast<int>(n - done));
        if (r <= 0)
            ++empty_reads;
        else
            done += static_cast<std::size_t>(r);
        if (r < 0) break;
    }
    got.resize(done);
    return got;
}

ByteVec TestHost::read_once(std::size_t n) {
    ByteVec got(n);
    const int r = ftdi_read_data(ctx_, got.data(), static_cast<int>(n));
    got.resize(r > 0 ? static_cast<std::size_t>(r) : 0);
    return got;
}

std::uint8_t TestHost::command(std::uint8_t code, std::uint32_t f1, std::uint32_t f2) {
    const vconsole::Frame frame = vconsole::encode_frame(code, f1, f2);
    write(frame);
    const ByteVec answer = read(1);
    return answer.empty() ? 0 : answer[0];
}

// For 5000 bytes the blocks are 2048, 2048 and 904. A retry keeps its block number, so block 2
// failing twice yields {2, 2}.
std::vector<unsigned> TestHost::send_data(std::span<const std::uint8_t> data, unsigned max_tries) {
    std::vector<unsigned> bad;
    unsigned block = 1;
    for (std::size_t at = 0; at < data.size(); ++block) {
        const auto piece = data.subspan(at, std::min<std::size_t>(data.size() - at, 2048));
        for (unsigned attempt = 1;; ++attempt) {
            write(piece);
            const ByteVec crc = read(1);
            if (crc.size() == 1 && crc[0] == vconsole::crc8(piece)) break;
            bad.push_back(block);
            // Tested before the 'A', so giving up sends neither answer: four failed tries send
            // three 'A's.
            if (attempt == max_tries) return bad;
            write_byte('A');
        }
        write_byte('N');
        at += piece.size();
    }
    return bad;
}

ByteVec TestHost::receive_data(std::uint32_t length, std::vector<unsigned> *bad_tries,
                               unsigned max_tries) {
    ByteVec all;
    unsigned block = 1;
    while (all.size() < length) {
        const std::size_t n = std::min<std::size_t>(length - all.size(), 2048);
        for (unsigned attempt = 1;; ++attempt) {
            // The CRC byte follows the block's n data bytes.
            const ByteVec got = read(n + 1);
            if (got.size() == n + 1 &&
                vconsole::crc8(std::span<const std::uint8_t>(got.data(), n)) == got[n]) {
                all.insert(all.end(), got.begin(), got.end() - 1);
                break;
            }
            if (bad_tries != nullptr) bad_tries->push_back(block);
            // A short block ends the transfer without a retry; the result then holds only the
            // blocks that passed.
            if (attempt == max_tries || got.size() != n + 1) return all;
            write_byte('A');
        }
        write_byte('N');
        ++block;
    }
    return all;
}

} // namespace vctest
