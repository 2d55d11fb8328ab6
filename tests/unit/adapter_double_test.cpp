// The adapter double's count of reads and writes, which the benchmarks report.
#include <gtest/gtest.h>

#include "adapter_double.h"

namespace {

// Reads bring one byte and writes take everything, until told to fail.
struct one_byte_peer final : adapter_peer {
    bool failing = false;
    int read(uint8_t *data, int size) override {
        if (failing) return -1;
        if (size > 0) data[0] = 'G';
        return size > 0 ? 1 : 0;
    }
    int write(const uint8_t *, int size) override { return failing ? -1 : size; }
};

TEST(AdapterDouble, CountsEveryReadAndWriteItPassesOn) {
    one_byte_peer peer;
    adapter_double port(peer);
    const uint8_t frame[10] = {};
    uint8_t byte = 0;
    EXPECT_EQ(port.open(), 0);
    EXPECT_EQ(port.write(frame, 10), 10);
    EXPECT_EQ(port.read(&byte, 1), 1);
    EXPECT_EQ(byte, 'G');
    peer.failing = true;
    EXPECT_EQ(port.read(&byte, 1), -1);
    EXPECT_EQ(port.write(frame, 10), -1);
    EXPECT_EQ(port.read(&byte, 1), -1);
    EXPECT_EQ(port.flush(), 0);
    EXPECT_EQ(port.set_latency(1), 0);
    EXPECT_EQ(port.close(), 0);
    EXPECT_EQ(port.counts.reads, 3u);
    EXPECT_EQ(port.counts.writes, 2u);
    EXPECT_EQ(port.counts.transfers(), 5u);
}

} // namespace
