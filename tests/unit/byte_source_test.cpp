// A byte source read by range, held in memory or read from a file at an offset.
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

#include "files/byte_source.h"
#include "files/file_descriptor.h"
#include "support/console_dir.h"
#include "support/host_dir.h"
#include "support/test_bytes.h"

using namespace ferrule;

namespace {

// Uses EXPECT because ASSERT works only in functions that return void. After a failed read the
// caller still gets a vector of the full length.
std::vector<uint8_t> read_range(const byte_source &source, uint64_t offset, size_t length) {
    std::vector<uint8_t> got(length);
    EXPECT_TRUE(read_at(source, offset, got.data(), length)) << offset << " " << length;
    return got;
}

// The file `path` holding `bytes`, open for reading.
file_descriptor open_holding(const std::string &path, const std::vector<uint8_t> &bytes) {
    // The descriptor returned owns the open file and must outlive every source made from its
    // number. A failed open shows as a negative get(), which the tests check first.
    write_file(path, bytes);
    return file_descriptor(open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

TEST(ByteSource, ATailHoldsTheBytesFromItsOffsetInMemoryAndInAFile) {
    host_dir host;
    const std::string path = host.file("in.bin");
    const auto bytes = test_pattern(300);
    const file_descriptor file = open_holding(path, bytes);
    ASSERT_GE(file.get(), 0);
    const std::vector<uint8_t> from_100(bytes.begin() + 100, bytes.end());
    for (const byte_source &whole : {byte_source{.memory = bytes.data(), .size = bytes.size()},
                                     byte_source{.fd = file.get(), .size = bytes.size()}}) {
        const byte_source tail = source_tail(whole, 100);
        EXPECT_EQ(tail.size, 200u);
        EXPECT_EQ(read_range(tail, 0, 200), from_100);
        // Offsets add up through nested tails: 100 + 50 + 10 is byte 160 of the whole.
        EXPECT_EQ(read_range(source_tail(tail, 50), 10, 5), read_range(whole, 160, 5));
        // An offset past the end gives an empty source; a plain 300 - 400 would wrap to a huge
        // size.
        EXPECT_EQ(source_tail(whole, 400).size, 0u);
    }
}

TEST(ByteSource, ARangeOutsideItOrAFileThatShrankIsNotReadAndSaysSoWithErrnoZero) {
    host_dir host;
    const std::string path = host.file("in.bin");
    const file_descriptor file = open_holding(path, test_pattern(300));
    ASSERT_GE(file.get(), 0);
    const byte_source source{.fd = file.get(), .size = 300};
    // An empty range right at the end is still inside. UINT64_MAX + 2 wraps to 1, so comparing the
    // sum alone would let it pass.
    EXPECT_TRUE(in_source(source, 300, 0));
    EXPECT_FALSE(in_source(source, 299, 2));
    EXPECT_FALSE(in_source(source, UINT64_MAX, 2));
    uint8_t byte = 0;
    // Set to another value first, so the zero below proves that read_at cleared it.
    errno = EINVAL;
    EXPECT_FALSE(read_at(source, 300, &byte, 1));
    EXPECT_EQ(errno, 0);
    // The source still says 300 bytes, so offset 250 is within its range and only the read itself
    // can find the file too short.
    ASSERT_EQ(truncate(path.c_str(), 200), 0);
    errno = EINVAL;
    EXPECT_FALSE(read_at(source, 250, &byte, 1));
    EXPECT_EQ(errno, 0);
}

} // namespace
